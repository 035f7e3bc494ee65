#pragma once

// The mine statistics of a character: what it dug up, in tenths per resource
// name, and what mining used up (bliss, pickaxes, torches) per item name, in
// "mine-stats/<key>.json". One statistics store for the process; every change
// publishes "mine:totals", and "mine:spent" when the spending changed.
//
// Thread: any; file work runs inline under the store's lock.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/records/journal.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"

namespace rozuz_ovezoz::plugins::mines::stats
{

inline constexpr std::string_view FOLDER = "mine-stats";
inline constexpr std::string_view LABEL = "mine stats";
inline constexpr std::string_view TOTALS_EVENT = "mine:totals";
inline constexpr std::string_view SPENT_EVENT = "mine:spent";

using Counts = std::map<std::string, std::uint64_t>;

struct MineSpent
{
    std::optional<std::uint64_t> since_ts_ms{};
    Counts bliss{};
    Counts pickaxes{};
    Counts lights{};
    // The file had no "spent": the first change starts the count. Never written.
    bool since_pending = false;
    friend bool operator==(const MineSpent&, const MineSpent&) = default;
};

struct MineRecord
{
    std::optional<std::uint64_t> started_ts_ms{};
    Counts items{};
    MineSpent spent{};
    std::optional<std::string> last_pickaxe_uid{};
    std::optional<std::string> last_light_uid{};
    friend bool operator==(const MineRecord&, const MineRecord&) = default;
};

enum class ToolKind : std::uint8_t
{
    Pickaxe,
    Torch,
};

// The process-wide store.
[[nodiscard]] rozuz_ovezoz::records::journal::StatsSpec<MineRecord>& mine_stats();

// The compact file text, keys in the record's order.
[[nodiscard]] std::string encode_mine_record(const MineRecord& record);
// One record from the file's text; "items" is required.
[[nodiscard]] std::expected<MineRecord, std::string> parse_mine_record(std::string_view text);

// {"started_ts_ms" (when set), "items"}.
[[nodiscard]] nlohmann::json mine_totals_payload(const MineRecord& record);
// {"since_ts_ms" (when set), "bliss", "pickaxes", "lights"}.
[[nodiscard]] nlohmann::json mine_spent_payload(const MineRecord& record);

// The changes; each answers whether it changed the record.
void stamp_mine_times(MineRecord& record, std::uint64_t now_ms);
bool note_mine_findings(
    MineRecord& record,
    std::span<const ruzad_ived::plugins::mines::findings::DiggFinding> findings,
    std::uint64_t now_ms);
bool note_tool_in_hand(
    MineRecord& record,
    ToolKind kind,
    std::string_view name,
    std::string_view uid,
    std::uint64_t now_ms);
bool note_mine_bliss_used(MineRecord& record, std::string_view name, std::uint64_t now_ms);

// A dig's findings into the character's record (none: nothing happens).
void record_mine_findings(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::span<const ruzad_ived::plugins::mines::findings::DiggFinding> findings);

// A tool taken in hand into the character's record; without an item id
// nothing is recorded.
void record_mine_tool(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    ToolKind kind,
    std::string_view name,
    std::optional<std::string_view> uid);

// A copy of the character's record; the empty record without a key.
[[nodiscard]] MineRecord snapshot_mine_stats(const rozuz_ovezoz::records::journal::RecordPorts& ports);

// Deletes the file, empties the record and publishes both empty views.
// Error: "remove <path>: <error>", with nothing changed and nothing emitted.
[[nodiscard]] std::expected<void, std::string> clear_mine_stats(
    const rozuz_ovezoz::records::journal::RecordPorts& ports);

} // namespace rozuz_ovezoz::plugins::mines::stats
