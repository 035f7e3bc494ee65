#pragma once

// The roster of characters: one small JSON file per character in the folder
// "roster" of the application data folder, "<id>.json", holding exactly
// {"id":…,"nick":…,"secure":…,"addedAt":…} in that order, written compactly.
// The file's id must equal its stem; a file that names another id, or that
// cannot be read, is left on disk and not listed.
//
// Changes (add, update, remove, the legacy migration) hold "config.lock" of
// the data folder, the lock of every settings write, so all running copies of
// the program change the roster one at a time; listing takes no lock and sees
// each file old or new, never half-written.
//
// Log targets: "rozuz_ovezoz::roster" and, for the record file itself,
// "rozuz_ovezoz::util". Thread: any; every call blocks on file work and
// belongs on the blocking pool (or the set-up's thread).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

namespace keldmark_lib::roster
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::roster";
inline constexpr std::string_view RECORD_LOG_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view ROSTER_FOLDER = "roster";
// A roster file is a few dozen bytes; longer files are not read.
inline constexpr std::size_t ROSTER_FILE_CAP = 64 * 1024;

struct RosterEntry
{
    std::string id;
    // Trimmed of Unicode white space.
    std::string nick;
    // The character's login record is in the secure vault.
    bool secure = false;
    // Milliseconds since the Unix epoch; the legacy position for migrated entries.
    std::uint64_t added_at = 0;

    bool operator==(const RosterEntry&) const = default;
};

// Absent members leave the entry's field as it is.
struct RosterPatch
{
    std::optional<std::string> nick;
    std::optional<bool> secure;
};

// Non-empty, only ASCII letters, digits, '-' and '_'.
[[nodiscard]] bool is_roster_id(std::string_view id);

// "<data folder>/roster/<id>.json", or "invalid character id: <id>".
[[nodiscard]] std::expected<std::filesystem::path, std::string> roster_entry_path(
    const std::filesystem::path& data_folder,
    std::string_view id);

// The entry as the file and the commands write it, keys in their fixed order.
[[nodiscard]] nlohmann::ordered_json roster_entry_json(const RosterEntry& entry);

// One file: the entry; none for a missing file (logged at info) or one that
// does not parse (logged at warn); the system's error for any other failure.
[[nodiscard]] std::expected<std::optional<RosterEntry>, std::error_code> read_roster_record(
    const std::filesystem::path& file);

struct RosterScan
{
    // By `added_at`, ties by id in byte order.
    std::vector<RosterEntry> entries;
    // "can't list <folder>: <error>", "can't read <stem>.json: <error>".
    std::vector<std::string> warnings;
};

// Lists the roster folder; a missing folder is an empty roster. Never fails.
[[nodiscard]] RosterScan scan_roster_folder(const std::filesystem::path& data_folder);

// The scan, with each warning logged as "roster: <warning>".
[[nodiscard]] std::vector<RosterEntry> load_roster(const std::filesystem::path& data_folder);

// True when an entry other than `id` has this nick, both trimmed and in full
// Unicode lower case.
[[nodiscard]] bool roster_nick_taken(std::span<const RosterEntry> entries, std::string_view nick, std::string_view id);

// Writes the file atomically (a new file gets mode 0600); the error is the
// writer's text, also logged.
[[nodiscard]] std::expected<void, std::string> write_roster_record(
    const std::filesystem::path& file,
    const RosterEntry& entry);

// Adds a character: "invalid character id: <id>", "empty nick", "roster: <lock
// error>", "duplicate-id", "duplicate-nick" or the writer's text, checked in
// this order; nothing is written when a check fails.
[[nodiscard]] std::expected<RosterEntry, std::string> add_roster_entry(
    const std::filesystem::path& data_folder,
    std::string_view id,
    std::string_view nick,
    bool secure);

// Applies the patch whole or not at all: "invalid character id: <id>",
// "roster: <lock error>", "not-found", "roster: <id>.json is unreadable",
// "empty nick", "duplicate-nick" or the writer's text.
[[nodiscard]] std::expected<RosterEntry, std::string> update_roster_entry(
    const std::filesystem::path& data_folder,
    std::string_view id,
    const RosterPatch& patch);

// Deletes the entry's file; no file is success. "invalid character id: <id>",
// "roster: <lock error>" or "roster: can't remove <path>: <error>".
[[nodiscard]] std::expected<void, std::string> remove_roster_entry(
    const std::filesystem::path& data_folder,
    std::string_view id);

} // namespace keldmark_lib::roster
