// The city: its links, buildings and their buttons, the city hall's orders,
// the fort's requests, its page and its outpost replies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/city_hall.hpp"
#include "ruzad_ived/page/city_location.hpp"
#include "ruzad_ived/page/siege.hpp"
#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = page::text::decode_cp1251(bytes);
    (void)page::city::parse_city_links(text);
    (void)page::city::find_city_location(text);
    (void)page::building::parse_obj_info(bytes);
    (void)page::building::read_obj_actions(text);
    (void)page::building::read_build_var(bytes);
    (void)page::building::read_planar_menu(bytes);
    (void)page::button::read_page_buttons(text);
    (void)page::button::read_html_buttons(text);
    (void)page::button::read_building_info(text);
    (void)page::button::read_building_page(bytes);
    (void)page::button::read_listing_code(bytes);
    (void)page::city_hall::parse_city_hall_orders(bytes);
    (void)page::siege::parse_fort_requests(bytes);
    (void)page::siege::parse_fort_page(bytes);
    (void)page::siege::parse_outpost_reply(bytes);
    return 0;
}
