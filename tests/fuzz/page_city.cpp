// The city: its links, buildings and their buttons (read from the bytes as
// from the decoded page), the city hall's orders, the fort's requests, its
// page and its outpost replies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/button_globals.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/city_location.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = page::text::decode_cp1251(bytes);
    (void)page::city::parse_city_links(text);
    (void)ruzad_ived::page::city_location::find_city_location(text);
    (void)ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(bytes);
    (void)page::building::read_obj_actions(text);
    (void)page::building::read_build_var(bytes);
    (void)page::building::read_planar_menu(bytes);
    (void)page::button::read_page_buttons(text);
    // The buttons and links read from the bytes are those of the decoded page.
    page::button::PageGlobals globals = page::button::PageGlobals::of_bytes(bytes);
    const auto buttons = page::button::read_page_buttons(globals);
    const std::array<page::button::PageButtonKind, 3> wanted = {
        page::button::PageButtonKind::Variant::Inv,
        page::button::PageButtonKind::Variant::Up,
        page::button::PageButtonKind::Variant::Ret};
    if (buttons != page::button::read_page_buttons(text) ||
        page::button::resolve_button_link(globals, buttons, wanted) != page::button::resolve_button_link(text, wanted))
    {
        std::abort();
    }
    // As do those read with the marks found in the bytes beforehand.
    page::button::PageGlobals marked =
        page::button::PageGlobals::of_bytes(bytes, page::button::page_mark_set().find_first(bytes));
    if (page::button::read_page_buttons(marked) != buttons ||
        page::button::resolve_button_link(marked, buttons, wanted) !=
            page::button::resolve_button_link(globals, buttons, wanted))
    {
        std::abort();
    }
    (void)page::button::read_html_buttons(text);
    (void)page::button::read_building_info(text);
    (void)page::button::read_building_page(bytes);
    (void)page::button::read_listing_code(bytes);
    (void)ruzad_ived::plugins::city_hall::page::city_hall::parse_city_hall_orders(bytes);
    (void)ruzad_ived::plugins::auto_siege::page::siege::parse_fort_requests(bytes);
    (void)ruzad_ived::plugins::auto_siege::page::siege::parse_fort_page(bytes);
    (void)ruzad_ived::plugins::auto_siege::page::siege::parse_outpost_reply(bytes);
    return 0;
}
