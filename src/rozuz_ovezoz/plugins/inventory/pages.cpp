/*
 * Reads links and character data out of page bodies and passes them to the ports. An inventory
 * page goes through the full parser and then on to on_inventory_page, while an info page is only
 * searched for its buttons. A link that is not found leaves the stored address as it was.
 */
#include "rozuz_ovezoz/plugins/inventory/pages.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

namespace
{

using ruzad_ived::page::button::PageButton;
using Kind = ruzad_ived::page::button::PageButtonKind::Variant;

std::optional<std::string> first_link(const std::vector<PageButton>& buttons, Kind kind)
{
    const auto found =
        std::ranges::find_if(buttons, [&](const PageButton& button) { return button.kind.variant() == kind; });
    return found != buttons.end() ? found->link : std::nullopt;
}

} // namespace

void on_inventory_page_loaded(const PagePorts& ports, std::string_view body)
{
    auto page = ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(body);
    // Returning before any port is used keeps the last good page, weight and links.
    if (!page)
    {
        common::log::warn(LOG_TARGET, "inventory: page parse failed: {}", page.error().text());
        return;
    }
    common::log::debug(LOG_TARGET, "inventory: parsed {} wearable items", page->items.size());
    if (auto back = first_link(page->buttons, Kind::Ret))
    {
        ports.store_map_return_url(std::move(*back));
    }
    on_inventory_page(*ports.record, *ports.sink, *page);
    // The watch is called only with real vitals, after the page has been stored and announced.
    if (page->vitals)
    {
        ports.vitals_seen(*page->vitals);
    }
}

void on_info_page_loaded(const PagePorts& ports, std::string_view body)
{
    // The body is decoded from cp1251 first, because the button reader works on the decoded text.
    const auto buttons = ruzad_ived::page::button::read_page_buttons(ruzad_ived::page::text::decode_cp1251(body));
    if (auto inventory = first_link(buttons, Kind::Inv))
    {
        ports.store_inv_entry_url(std::move(*inventory));
    }
    if (auto back = first_link(buttons, Kind::Ret))
    {
        ports.store_map_return_url(std::move(*back));
    }
}

} // namespace rozuz_ovezoz::plugins::inventory
