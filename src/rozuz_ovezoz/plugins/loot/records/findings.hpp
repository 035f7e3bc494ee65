#pragma once

// The loot findings journal ("loot-findings/<key>.jsonl", never trimmed):
// what the chat reported the character found, and the experience of fights
// and quests, with its running totals ("loot:totals").
//
// Thread: any; see `totals_journal` for the locks.

#include <optional>
#include <span>
#include <string_view>

#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "ruzad_ived/plugins/loot/totals.hpp"

namespace rozuz_ovezoz::plugins::loot::findings
{

inline constexpr std::string_view FOLDER = "loot-findings";
inline constexpr std::string_view LABEL = "loot findings";
inline constexpr std::string_view EVENT = "loot:totals";

using ruzad_ived::plugins::loot::parser::LootEntry;
using ruzad_ived::plugins::loot::totals::LootTotals;

// One per engine.
struct LootFindingsStore : rozuz_ovezoz::records::totals_journal::TotalsJournal<LootEntry, LootTotals>
{
    LootFindingsStore();
    LootFindingsStore(const LootFindingsStore&) = delete;
    LootFindingsStore& operator=(const LootFindingsStore&) = delete;
};

// The totals after the entries, or none (no key, or the totals could not be built).
[[nodiscard]] std::optional<LootTotals> append_loot_finding(
    LootFindingsStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::span<const LootEntry> entries);

void emit_loot_totals(
    const LootFindingsStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const LootTotals& totals);

} // namespace rozuz_ovezoz::plugins::loot::findings
