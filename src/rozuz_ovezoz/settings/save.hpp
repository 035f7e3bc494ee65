#pragma once

// The save transaction: every change of a settings section goes through here.
// The section is routed to its document ("login", the global sections and
// names outside the section table to the global one, the rest to the active
// character's), the change is made on a copy and the copy is written. A copy
// the disk did not take stays in memory, so the next save writes it too. A
// document the writer refuses (too large, not one) and a character file that
// could not be read at activation are never written; `Unwritten` says what
// memory does then.
//
// A global save re-reads "settings.json" under "config.lock": when another
// copy of the program wrote it since this copy last did, the change is made on
// that copy's version, which then wins everywhere the change does not write.
//
// Lock order: per-character "player_settings.save_lock", then
// "player_settings.inner" (released before the write); global
// "settings.on_disk", then "config.lock", then "settings.data" (released
// before the write). The caller holds no settings lock, and pushes and
// publishes the settings after a success.
//
// Thread: any; the call blocks for the file work, up to about 5 s more while
// another copy holds "config.lock".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::settings::save
{

inline constexpr std::string_view NO_ACTIVE_CHARACTER = "no active character; cannot save per-player settings";
inline constexpr std::string_view NOT_SAVING_UNREAD =
    "player settings: not saving — the file couldn't be read on activation";

// Changes the sections of the chosen document; gets the section's name. It
// runs once, under that document's lock, and takes no settings lock itself.
using SectionEdit = std::function<void(SectionMap& plugins, std::string_view section)>;

// A change that is never written (a refused document, a character file
// unread at activation): a player's edit is refused with an error, so the
// screen and memory agree, and a refused document would fail every later
// save; a feature's own switch (a driver that turned itself off) is kept, so
// the drivers do not see it on again.
enum class Unwritten : std::uint8_t
{
    // The save fails and memory stays as it was.
    Dropped,
    // Memory takes the change; over an unread character file the file is
    // left untouched and the save succeeds, a refused document answers the
    // writer's error.
    Kept,
};

// A write that did not happen: the writer's error text, and whether the
// writer refused the document itself before touching the disk.
struct WriteFailure
{
    std::string text;
    bool refused = false;
};

// The file work of a save.
struct SaveFiles
{
    // Writes a document; the exact text written, or why not.
    std::function<std::expected<std::string, WriteFailure>(const std::filesystem::path&, const SettingsRoot&)> write;
    // Reads the global document again and says what was found.
    std::function<std::expected<files::SettingsFile, std::error_code>(
        const std::filesystem::path&,
        rozuz_ovezoz::records::storage_health::StorageHealth&)>
        read;
    // Takes the lock other copies of the program honour in the global
    // document's folder, held while the handle lives; or the error text.
    std::function<std::expected<std::shared_ptr<void>, std::string>(const std::filesystem::path& folder)> lock;
};

// The files on disk: `files::write_settings_file`, `files::read_settings_file_state`
// and `files::lock_config_file`.
[[nodiscard]] SaveFiles disk_files();

[[nodiscard]] std::expected<void, std::string> mutate_slice(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    const SectionEdit& edit,
    Unwritten unwritten = Unwritten::Dropped);
[[nodiscard]] std::expected<void, std::string> mutate_slice(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    const SectionEdit& edit,
    Unwritten unwritten = Unwritten::Dropped);

// Makes `value` the whole section.
[[nodiscard]] std::expected<void, std::string> set_slice(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json value);
[[nodiscard]] std::expected<void, std::string> set_slice(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json value);

// Merges `object` into the section one level deep (`merge_section_object`);
// the routing warning of an unknown name is the one of `set_slice`.
[[nodiscard]] std::expected<void, std::string> merge_slice(
    const SaveFiles& disk,
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json::object_t object);
[[nodiscard]] std::expected<void, std::string> merge_slice(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    nlohmann::json::object_t object);

// The edit of a partial change: the section becomes an object (a missing or
// non-object one an empty object) and each member of `object` replaces the
// member of its name; nested objects are replaced whole.
void merge_section_object(SectionMap& plugins, std::string_view section, nlohmann::json::object_t object);

// The edit of one switch: the section becomes an object (a missing or
// non-object one an empty object) and `key` the boolean.
void set_section_flag(SectionMap& plugins, std::string_view section, std::string_view key, bool value);

} // namespace rozuz_ovezoz::settings::save
