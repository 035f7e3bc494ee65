#pragma once

// The mine journal: one JSON line per dig of the character in a mine (when,
// where, what it found; [] for nothing) in "mine-journal/<key>.jsonl",
// trimmed to its last 20000 lines. One store for the whole process; its file
// mutex covers every change of the file.
//
// Thread: any; file work runs inline in the calling task (the mine driver's).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/journal.hpp"

namespace rozuz_ovezoz::plugins::mines::journal
{

inline constexpr std::string_view FOLDER = "mine-journal";
inline constexpr std::string_view LABEL = "mine journal";
inline constexpr std::size_t TRIM_LIMIT = 20000;

// The process-wide store.
[[nodiscard]] rozuz_ovezoz::records::journal::JournalSpec& mine_journal();

// "<data>/mine-journal/<key>.jsonl"; none without a usable character key.
[[nodiscard]] std::optional<std::filesystem::path> mine_journal_path(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Appends `line` compactly, its members in the entry's order ("ts_ms",
// "mine_id", "level", "x", "y", "findings" of {"name","amount"}), and runs
// the trim check; success without a key, writing nothing.
[[nodiscard]] std::expected<void, std::string> append_mine_journal(
    rozuz_ovezoz::records::journal::JournalSpec& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const nlohmann::json& line);

// The last `limit` well-formed entries, oldest first, each written in the
// entry's order; lines that do not decode are skipped. Reads without the
// lock. Error (also reported): "read journal <path>: <error>".
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> read_mine_journal(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::size_t limit);

// Deletes the character's journal under the store's file mutex (a missing
// file counts as deleted). Error: "remove journal <path>: <error>".
[[nodiscard]] std::expected<void, std::string> clear_mine_journal(
    rozuz_ovezoz::records::journal::JournalSpec& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

} // namespace rozuz_ovezoz::plugins::mines::journal
