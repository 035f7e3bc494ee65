#pragma once

// The settings store: the global document of "settings.json" and the active
// character's document of "players/<key>/settings.json", each behind its named
// locks, and the views read from them. Changes go through the save transaction
// (`rozuz_ovezoz::settings::save`); this module only reads and loads.
//
// Files in the settings folder: "settings.json", "config.lock",
// "players/<key>/settings.json" and the template "players/_template/settings.json".
//
// Locks: "settings.data" and "player_settings.inner" guard the documents in
// memory and are held only while a value is copied, never during file work;
// readers take them one after the other, never both. "settings.on_disk" and
// "player_settings.save_lock" belong to the save transaction (and to the
// start-up load). No caller may hold any of them while calling in here.
//
// Thread: any. Both stores live in the engine's shared context for the
// engine's life; log lines go to "rozuz_ovezoz::settings".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::settings
{

using ruzad_ived::settings::SectionMap;
using ruzad_ived::settings::SettingsRoot;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::settings";

inline constexpr std::string_view DATA_SLOT = "settings.data";
inline constexpr std::string_view ON_DISK_SLOT = "settings.on_disk";
inline constexpr std::string_view INNER_SLOT = "player_settings.inner";
inline constexpr std::string_view SAVE_SLOT = "player_settings.save_lock";

inline constexpr std::string_view TEMPLATE_FOLDER = "_template";

// The global document. Fields are reached by the save transaction and the
// start-up load; everyone else reads through the functions below.
struct GlobalSettings
{
    // `file` is the global "settings.json"; `health` outlives the store.
    GlobalSettings(std::filesystem::path file, rozuz_ovezoz::records::storage_health::StorageHealth& health);

    const std::filesystem::path path;
    rozuz_ovezoz::records::storage_health::StorageHealth& health;
    // The live document: the file as last read, with the global sections'
    // defaults, plus this copy's saved changes.
    locks::Mutex<SettingsRoot> data;
    // The file exactly as this copy last read or wrote it, without defaults:
    // a save that re-reads something else knows another copy wrote it.
    locks::Mutex<SettingsRoot> on_disk;
};

// The character whose settings are in force.
struct ActivePlayer
{
    rozuz_ovezoz::records::character_key::CharacterKey puid;
    // players/<puid>/settings.json
    std::filesystem::path path;
    SettingsRoot root;
    // The file could not be read on activation: nothing is written over it.
    bool read_failed = false;
};

// The per-character document. Activation fills `inner` whole under its lock,
// deactivation empties it.
struct PlayerSettings
{
    // `players` is the "players" folder beside "settings.json"; `health`
    // outlives the store.
    PlayerSettings(std::filesystem::path players, rozuz_ovezoz::records::storage_health::StorageHealth& health);

    const std::filesystem::path players;
    rozuz_ovezoz::records::storage_health::StorageHealth& health;
    // Held for a whole per-character save, so saves never interleave.
    locks::Mutex<std::monostate> save_lock;
    // None while no character is active.
    locks::Mutex<std::optional<ActivePlayer>> inner;
};

// players/<key>/settings.json
[[nodiscard]] std::filesystem::path player_settings_path(
    const std::filesystem::path& players,
    const rozuz_ovezoz::records::character_key::CharacterKey& key);

// players/_template/settings.json
[[nodiscard]] std::filesystem::path template_settings_path(const std::filesystem::path& players);

// The start-up load, once, before any save: under "config.lock" reads the
// global file into `on_disk`, fills `data` with it and the global sections'
// defaults, and writes the file back when the two differ. An unreadable file
// leaves the defaults in `data`, the file alone and answers
// "global settings: can't read <path>: <error>"; a failed write answers the
// writer's error (memory keeps what was read).
[[nodiscard]] std::expected<void, std::string> load_global_settings(GlobalSettings& global);

// "player_settings.inner", taken with poison recovery.
[[nodiscard]] locks::MutexGuard<std::optional<ActivePlayer>> lock_player_settings(PlayerSettings& player);

// A character's document by key, for any character: the active one's from
// memory (unsaved changes included) unless its file failed to read, any
// other's from its file. An unsafe key is the error `UnsafeKey` and nothing is
// read.
[[nodiscard]] std::expected<SettingsRoot, std::error_code> load_player_settings_map(
    PlayerSettings& player,
    std::string_view puid);

// The same, never failing: an unsafe key or a failed read is logged and gives
// the empty document.
[[nodiscard]] SettingsRoot read_player_settings_file(PlayerSettings& player, std::string_view puid);

struct EffectiveSettings
{
    std::uint32_t version = 2;
    SectionMap plugins;

    bool operator==(const EffectiveSettings&) const = default;
};

// The settings in force: the global document's sections, with the active
// character's per-character sections over them ("login", global sections and
// names outside the section table of the character's document are left out).
// No defaults are added and no other root members are part of it.
[[nodiscard]] EffectiveSettings effective_plugin_settings(GlobalSettings& global, PlayerSettings& player);

// `effective_plugin_settings` cut to the named sections, copying nothing
// else: for readers called at every event that need two or three sections.
[[nodiscard]] SectionMap effective_sections(
    GlobalSettings& global,
    PlayerSettings& player,
    std::initializer_list<std::string_view> names);

// A copy of the active character's section, of whatever type; none with no
// active character or no such section.
[[nodiscard]] std::optional<nlohmann::json> read_player_section(PlayerSettings& player, std::string_view section);

// A copy of one member of the active character's section; none with no active
// character, no such section, a section that is no object, or no such member.
[[nodiscard]] std::optional<nlohmann::json> read_player_setting(
    PlayerSettings& player,
    std::string_view section,
    std::string_view key);

// The same from the global document.
[[nodiscard]] std::optional<nlohmann::json> read_global_setting(
    GlobalSettings& global,
    std::string_view section,
    std::string_view key);

// A switch: the character's member when it is a boolean, else the global
// document's when that is one; none when neither is.
[[nodiscard]] std::optional<bool> read_setting_switch(
    GlobalSettings& global,
    PlayerSettings& player,
    std::string_view section,
    std::string_view key);

} // namespace rozuz_ovezoz::settings
