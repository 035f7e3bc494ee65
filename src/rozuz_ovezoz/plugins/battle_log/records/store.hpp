#pragma once

// The fight log archive: per character a folder "battle-logs/<key>", in it
// one JSON-lines file "<fight id>.jsonl" per captured fight. A file is only
// appended to or deleted, never rewritten; its lines are records tagged by
// "t" ("meta", "e", "stat", "end", "exp", "mp"). Reading folds them into one
// view: the last "meta", "stat", "end" and "exp" win, the first "e" of each
// position wins, every "mp" is kept.
//
// The folder's name goes through `character_key`, a file's through
// `valid_fight_id` (1 to 32 of A-Z, a-z, 0-9, "-", "_"): nothing else from
// outside becomes a path.
//
// Thread: appends, clearing and pruning run on the battle log driver's task
// only; listing and reading on command tasks. No lock: the driver is the only
// writer, and a reader skips a half-written last line like any bad one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"
#include "rozuz_ovezoz/records/journal.hpp"

namespace rozuz_ovezoz::plugins::battle_log::store
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::battle_log_store";
inline constexpr std::string_view FOLDER = "battle-logs";
inline constexpr std::string_view REMOVED_EVENT = "battle-log:removed";
inline constexpr std::size_t FIGHT_ID_MAX = 32;
// A longer fight file is not read ("read failed: File too large").
inline constexpr std::size_t FIGHT_LOG_FILE_LIMIT = 64U * 1024U * 1024U;

inline constexpr std::string_view NO_PATH_ERROR = "battle log archive: no session (or unusable fight id)";
// "<head><fid><tail>": a fight with no stored log, as the player reads it.
inline constexpr std::string_view NO_LOG_HEAD = "Клиент не хранит лог боя ";
inline constexpr std::string_view NO_LOG_TAIL = " — в архиве только бои ваших персонажей.";

using FightOutcome = plugins::battle_log::journal_events::Outcome;

// What is known of the fight as a whole.
struct FightLogMeta
{
    std::string fid{};
    std::optional<std::int64_t> started_at{};
    std::optional<std::int64_t> kind{};
    std::optional<nlohmann::json> g1{};
    std::optional<nlohmann::json> g2{};
    bool operator==(const FightLogMeta&) const = default;
};

// One entry of the fight's log at its position (from 1, the oldest), as the
// game holds it.
struct LogEntry
{
    std::uint64_t i = 0;
    nlohmann::json v{};
    bool operator==(const LogEntry&) const = default;
};

// The battle page's statistics table.
struct StatRows
{
    nlohmann::json::array_t rows{};
    bool operator==(const StatRows&) const = default;
};

struct FightLogEnd
{
    std::uint64_t ended_at = 0; // Unix ms
    std::optional<FightOutcome> outcome{};
    std::optional<std::uint32_t> exp{};
    // Part of the format; never written, replaced on reading by the last "exp".
    std::optional<std::uint32_t> exp_received{};
    std::uint64_t seq_high = 0;
    bool complete = false;
    bool operator==(const FightLogEnd&) const = default;
};

struct ExpReceived
{
    std::uint32_t received = 0;
    bool operator==(const ExpReceived&) const = default;
};

// The character's own vitals after log position `after`.
struct FightLogVitals
{
    std::uint64_t after = 0;
    std::uint32_t hp = 0;
    std::uint32_t hp_max = 0;
    std::uint32_t mp = 0;
    std::uint32_t mp_max = 0;
    bool operator==(const FightLogVitals&) const = default;
};

// One line; "t" is "meta", "e", "stat", "end", "exp", "mp" in this order.
using FightLogRecord = std::variant<FightLogMeta, LogEntry, StatRows, FightLogEnd, ExpReceived, FightLogVitals>;

// Compact JSON, "t" first, absent optional keys left out; fails only for a
// value the writer cannot write (text that is not UTF-8).
[[nodiscard]] std::expected<std::string, std::string> encode_fight_log_record(const FightLogRecord& record);

// One trimmed line; members in any order, unknown ones ignored.
[[nodiscard]] common::record_reader::Result<FightLogRecord> parse_fight_log_record(std::string_view line);

// 1 to 32 bytes of ASCII letters, digits, "-" and "_".
[[nodiscard]] bool valid_fight_id(std::string_view fid);

// <data>/battle-logs/<key>; none without a usable key.
[[nodiscard]] std::optional<std::filesystem::path> battle_logs_dir(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);
// <battle_logs_dir>/<fid>.jsonl; none for an unusable fight id (tested first).
[[nodiscard]] std::optional<std::filesystem::path> fight_log_path(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::string_view fid);

// Appends the records in one write, creating folder and file. An empty list
// touches nothing. Errors: NO_PATH_ERROR, "battle log archive: mkdir failed:
// <error>", "battle log archive: append failed: <error>".
[[nodiscard]] std::expected<void, std::string> append_fight_log(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::string_view fid,
    std::span<const FightLogRecord> records);

// Every "*.jsonl" of the character's folder, in listing order; empty without
// a key or folder. Error: "battle log archive: listing failed: <error>".
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::string> list_fight_logs(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Deletes every listed file but the kept fight's and publishes the removed
// ids. Error: the first "battle log archive: delete failed: <error>".
[[nodiscard]] std::expected<void, std::string> clear_fight_logs(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const std::optional<std::string>& keep);

// Deletes the files last written more than `days` days ago and publishes them.
void prune_fight_logs(const rozuz_ovezoz::records::journal::RecordPorts& ports, std::uint32_t days);

// "battle-log:removed" {"fids": stems in order}; nothing when no stem is text.
void emit_fight_logs_removed(events::event_sink::EventSink& sink, std::span<const std::filesystem::path> removed);

// The file name up to its last "." (none after the first character: the
// whole name).
[[nodiscard]] std::string file_stem(const std::filesystem::path& path);

// A stored fight, folded.
struct FightLogView
{
    FightLogMeta meta{};
    std::vector<LogEntry> entries{}; // ascending "i"
    nlohmann::json::array_t stats{};
    std::optional<FightLogEnd> end{};
    std::vector<FightLogVitals> vitals{};
};

// {"meta","entries","stats","end","vitals"} in this order.
[[nodiscard]] nlohmann::ordered_json view_json(const FightLogView& view);

// Folds the lines of a fight file; each bad line is skipped with the warning
// "battle log archive: skipping bad line: <error>".
[[nodiscard]] FightLogView fold_fight_log(std::string_view text);

// Reads a stored fight back. Errors: NO_PATH_ERROR, the no-log text above,
// "battle log archive: read failed: <error>".
[[nodiscard]] std::expected<FightLogView, std::string> read_fight_log(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::string_view fid);

} // namespace rozuz_ovezoz::plugins::battle_log::store
