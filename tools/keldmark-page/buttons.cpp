/*
 * Prints the buttons and building details found in a stored page. There is no parse failure here:
 * whatever is not found still leaves valid output, and only an unreadable file gives status 1.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_page
{

int run_buttons(Args args)
{
    namespace button = ruzad_ived::page::button;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);

    nlohmann::ordered_json out;
    out["buttons"] = buttons_json(button::read_page_buttons(page));
    const auto info = button::read_building_info(page);
    out["building_info"] = {
        {"code", optional_text(info.code)},
        {"object_name", optional_text(info.object_name)},
        {"name", optional_text(info.name)},
    };
    out["building_page"] = nullptr;
    // Takes the raw bytes, unlike the two readers above, which take the decoded text. Without a
    // result the null set before stays.
    if (const auto building = button::read_building_page(bytes))
    {
        out["building_page"] = {{"up_link", building->up_link}, {"name", building->name}};
    }
    print_json(out);
    return 0;
}

} // namespace keldmark_page
