/*
 * Sets up the loot findings journal by filling the generic totals journal with its names and four
 * functions: parse and encode for the lines, fold to add an entry to the totals, view to turn the
 * totals into text. Appending and emitting then go straight to the shared totals_journal code.
 */
#include "rozuz_ovezoz/plugins/loot/records/findings.hpp"

#include <utility>

#include "common/json_order.hpp"

namespace rozuz_ovezoz::plugins::loot::findings
{

namespace lt = ruzad_ived::plugins::loot::totals;

LootFindingsStore::LootFindingsStore()
{
    journal.folder = FOLDER;
    journal.label = LABEL;
    journal.kind = rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords;
    event = EVENT;
    // A line that does not read is skipped without a word.
    parse = [](std::string_view line) -> std::optional<LootEntry> {
        auto entry = lt::parse_loot_entry(line);
        if (!entry)
        {
            return std::nullopt;
        }
        return std::move(*entry);
    };
    // The split by game day uses this same fold, so a change here alters the day totals too.
    fold = [](LootTotals& totals, const LootEntry& entry) {
        lt::fold_loot_entry(totals, entry);
    };
    // Indent -1 keeps each entry on one line, as the journal's format needs; invalid UTF-8 is
    // replaced, where the default handler would throw.
    encode = [](const LootEntry& entry) {
        return ruzad_ived::plugins::loot::parser::loot_entry_to_json(entry)
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    view = [](const LootTotals& totals) {
        return common::json_order::sorted_text_replaced(lt::loot_totals_to_json(totals));
    };
}

std::optional<LootTotals> append_loot_finding(
    LootFindingsStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::span<const LootEntry> entries)
{
    return rozuz_ovezoz::records::totals_journal::append_entries<LootEntry, LootTotals>(store, ports, entries);
}

void emit_loot_totals(
    const LootFindingsStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const LootTotals& totals)
{
    rozuz_ovezoz::records::totals_journal::emit_totals<LootEntry, LootTotals>(store, ports, totals);
}

} // namespace rozuz_ovezoz::plugins::loot::findings
