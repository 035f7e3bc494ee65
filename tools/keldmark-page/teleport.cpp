/*
 * Parses a stored teleport menu and prints its destinations in menu order. The document is an
 * array at its top level, not an object as in most handlers, and a menu that parses with no
 * destinations prints as [].
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

namespace keldmark_page
{

int run_teleport(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto menu = ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu(bytes);
    if (!menu)
    {
        return report_failure(menu.error().text());
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& destination : *menu)
    {
        out.push_back({
            {"title", destination.title},
            {"vcode", destination.vcode},
            {"cost", destination.cost},
            {"image_x", destination.image_x},
            {"image_y", destination.image_y},
        });
    }
    print_json(out);
    return 0;
}

} // namespace keldmark_page
