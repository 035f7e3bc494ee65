// The inventory page, its sets and linked items, and the use buttons.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

// Runs one input through the inventory readers in two forms. The page, set, linked item and weight
// readers take the raw bytes; the item use, transfer form, durability and expiry readers take the
// text decoded from those bytes. No result is compared or passed on, so each call stands alone and
// the order does not matter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(bytes);
    (void)ruzad_ived::plugins::inventory::page::inventory_page::parse_complects(bytes);
    (void)ruzad_ived::plugins::inventory::page::item_link::parse_linked_items(bytes);
    (void)ruzad_ived::plugins::inventory::page::inventory::read_inventory_weight(bytes);
    // One decoded string serves the four calls below and outlives them all, so a view into it
    // stays valid throughout.
    const std::string text = page::text::decode_cp1251(bytes);
    (void)ruzad_ived::plugins::inventory::page::inventory_use::parse_item_use(text, "Зелье лечения", true);
    (void)ruzad_ived::plugins::inventory::page::inventory_use::parse_transfer_form(text);
    (void)ruzad_ived::plugins::inventory::page::inventory::parse_durability(text);
    (void)ruzad_ived::plugins::inventory::page::inventory::parse_expiry(text);
    return 0;
}
