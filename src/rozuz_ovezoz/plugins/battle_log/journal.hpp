#pragma once

// The battle journal ("battle-journal/<key>.jsonl", trimmed to its newest
// 20000 lines) and its tally ("battle-journal/<key>.json": wins, losses,
// draws, enemies and the last counted fight id), kept in step: entries enter
// only through `record_battle_entries`, which counts each appended entry
// under the tally's lock. A missing or unusable tally is seeded from the
// whole journal first.
//
// The tally file is rewritten at most every `TALLY_PERSIST_EVERY`; a finished
// fight it does not hold yet is made durable by syncing the journal instead
// (the other counted entries ride on that sync or the file's next write). Beside
// it "<key>.counted.json" tells how far into the journal the tally file
// counted (the tally's text, the journal's size and its last bytes then), so
// a start after a crash folds in the journal's tail and reads exact counts.
//
// Thread: any (the battle driver, the chat line pipeline, commands); the
// tally's lock ("battle journal stats") is taken before the journal's file
// mutex, never the other way.

#include <chrono>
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

#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/battle/page/log.hpp"

namespace rozuz_ovezoz::plugins::battle_log::journal
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::battle_journal";
inline constexpr std::string_view FOLDER = "battle-journal";
inline constexpr std::string_view JOURNAL_LABEL = "battle journal";
inline constexpr std::string_view TALLY_LABEL = "battle journal stats";
inline constexpr std::size_t TRIM_LIMIT = 20000;
inline constexpr std::string_view MARK_EXTENSION = ".counted.json";
inline constexpr std::chrono::seconds TALLY_PERSIST_EVERY{30};

using battle_log::journal_events::BattleJournalEntry;
using BattleTally = ruzad_ived::plugins::battle::page::log::BattleTally;

// The journal and the tally of the engine; lives as long as the engine.
struct BattleJournalStore
{
    BattleJournalStore();
    BattleJournalStore(const BattleJournalStore&) = delete;
    BattleJournalStore& operator=(const BattleJournalStore&) = delete;

    rozuz_ovezoz::records::journal::JournalSpec journal;
    rozuz_ovezoz::records::journal::StatsSpec<BattleTally> tally;
    // Under the tally's lock: whether the tally file lags the slot, and when
    // it was last written (none since the slot was loaded: the epoch).
    bool tally_dirty = false;
    std::optional<std::chrono::steady_clock::time_point> tally_persisted_at{};
};

[[nodiscard]] std::optional<std::filesystem::path> battle_journal_path(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);
[[nodiscard]] std::optional<std::filesystem::path> battle_tally_path(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);
// "<key>.counted.json" beside the tally file.
[[nodiscard]] std::filesystem::path tally_mark_path(const std::filesystem::path& tally_path);

// The tally file's text and the journal it had counted: its size and its
// last bytes (percent-encoded: they need not be whole characters).
struct TallyMark
{
    std::string tally;
    std::uint64_t bytes = 0;
    std::string tail;
};

// A mark file's text; none for one that is not a whole mark.
[[nodiscard]] std::optional<TallyMark> parse_tally_mark(std::string_view text);

// Where in `journal` the mark's count ended: at its size when the bytes
// before it are still its tail, else after the tail's last place (the journal
// was trimmed since); none when the tail is gone.
[[nodiscard]] std::optional<std::size_t> counted_end(std::string_view journal, const TallyMark& mark);

// The tally file's text: {"stats":{"wins","losses","draws","enemies"},"last_fid"}.
[[nodiscard]] std::string encode_tally(const BattleTally& tally);
// "stats" with its four counters required; "last_fid" may be missing; `null`
// (the whole text) reads as no tally.
[[nodiscard]] std::expected<std::optional<BattleTally>, std::string> parse_tally(std::string_view text);

// Applies the counting rule; true when a counter changed.
bool tally_entry(BattleTally& tally, const BattleJournalEntry& entry);

// Appends one entry; false (after a Warn line) when the append failed. True
// without a key, writing nothing.
bool append_battle_journal_checked(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const BattleJournalEntry& entry);

// Appends and counts the entries in order, for the character the session
// names when it is called; keeps the tally (its file at least every
// `TALLY_PERSIST_EVERY`, the journal synced in between after a finished
// fight) and publishes it when
// it changed, then emits "battle:journal" for every entry. An empty batch
// does nothing.
void record_battle_entries(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& session_ports,
    std::span<const BattleJournalEntry> entries);

// The entries of the journal file, oldest first; a missing file gives none.
[[nodiscard]] std::expected<std::vector<BattleJournalEntry>, std::error_code> read_battle_journal_entries(
    const std::filesystem::path& path);

// The newest `limit` entries of the character, oldest first, as a JSON array
// of entries with their keys in declaration order; empty without a key.
// Error: "read journal <path>: <error>" (reported).
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> read_battle_journal(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::size_t limit);

[[nodiscard]] battle_log::journal_events::BattleStats read_battle_stats(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Writes the tally file (and its mark) when it lags the counts in memory; the
// engine calls it as it stops.
void flush_battle_tally(BattleJournalStore& store, const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Deletes the journal and the tally file and publishes zeros.
// Errors: "remove journal <path>: <error>", "remove <path>: <error>".
[[nodiscard]] std::expected<void, std::string> clear_battle_records(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

// The tally counted over the whole journal; the tally store's seed.
[[nodiscard]] std::expected<BattleTally, std::string> seed_battle_tally(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

} // namespace rozuz_ovezoz::plugins::battle_log::journal
