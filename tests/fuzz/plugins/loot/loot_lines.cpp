// The loot lines of the chat (bot searches, quest rewards) and the loot
// findings journal's lines read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/loot/parser.hpp"
#include "ruzad_ived/plugins/loot/totals.hpp"

// Reads the same text as a search line, as a quest line and as a journal line, with one set of
// totals gathering the entries from the first and the last. Those totals are written as JSON at
// the end, even when nothing was folded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace loot = ruzad_ived::plugins::loot;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    loot::totals::LootTotals totals;
    for (const auto& finding : loot::parser::parse_bot_search_line(text, 1))
    {
        const loot::parser::LootEntry entry = finding;
        // The dump below replaces invalid UTF-8, as nlohmann's default handler would throw on such
        // raw bytes.
        loot::totals::fold_loot_entry(totals, entry);
        (void)loot::totals::parse_loot_entry(
            loot::parser::loot_entry_to_json(entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    (void)loot::parser::parse_quest_line(text, 1);
    if (const auto entry = loot::totals::parse_loot_entry(text))
    {
        loot::totals::fold_loot_entry(totals, *entry);
    }
    (void)loot::totals::loot_totals_to_json(totals).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
