// What the hunt reads: a battle page's fight id, carves and worn items (game
// bytes as they come), and the hunt journal's lines read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/hunt/hunt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace hj = rozuz_ovezoz::plugins::hunt::journal;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto page = ruzad_ived::plugins::hunt::read_hunt_battle_page(ruzad_ived::page::text::decode_cp1251(bytes));
    hj::HuntTotals totals;
    for (const auto& carve : page.carves)
    {
        const hj::HuntJournalEntry entry{
            .ts_ms = 1,
            .event =
                hj::event::Butchered{.item = carve.item_name, .item_id = carve.item_id, .qty = 1, .time = carve.time}};
        hj::fold_hunt_entry(totals, entry);
        (void)hj::parse_entry(hj::entry_json(entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (const auto entry = hj::parse_entry(bytes))
    {
        hj::fold_hunt_entry(totals, *entry);
    }
    (void)hj::hunt_totals_json(totals).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
