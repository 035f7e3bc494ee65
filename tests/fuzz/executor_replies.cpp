// The game's replies that the action executors read themselves: the walk
// answer, the dwarf shop, the worn slots and slot occupancy of the info
// card, the island allowances, and a redirect's address resolved against
// the page that sent it. Raw readers get the game's bytes, the others the
// decoded text, as the executors hand them over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_scrolls.hpp"
#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace executors = rozuz_ovezoz::action_queue::executors;
    namespace text = ruzad_ived::page::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)rozuz_ovezoz::plugins::craft::executor::read_dwarf_shop_page(bytes);
    (void)rozuz_ovezoz::plugins::inventory::executor::read_worn_slots_reply(bytes);
    (void)rozuz_ovezoz::plugins::loadout::executor::read_occupancy_reply(bytes);
    const std::string decoded = text::decode_cp1251(bytes);
    (void)rozuz_ovezoz::plugins::movement::executor::parse_walk_reply(text::trim(decoded));
    (void)rozuz_ovezoz::plugins::movement::executor_scrolls::parse_island_allowances(decoded);
    const std::string location(bytes);
    (void)rozuz_ovezoz::http::parse_url(location);
    if (auto resolved = rozuz_ovezoz::http::resolve_url("https://game.example/main.php?a=1", location))
    {
        (void)rozuz_ovezoz::http::parse_url(*resolved);
    }
    return 0;
}
