/*
 * Parses a stored map page from its raw bytes and prints it as one JSON object. Optional parts
 * print as null rather than being left out, so a reader of the output finds the same keys for each
 * page that parses.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/page/map_page.hpp"

namespace keldmark_page
{

int run_mappage(Args args)
{
    namespace page = ruzad_ived::page;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto map = page::parse_map_page(bytes);
    if (!map)
    {
        return report_failure(map.error().text());
    }
    // Null unless the page has a fin_timeout. It is built ahead of the document because its two
    // members can be read only when the optional holds a value.
    nlohmann::ordered_json fin = nullptr;
    if (map->fin_timeout)
    {
        fin = {
            {"kind", page::fin_timeout_kind_name(map->fin_timeout->kind)},
            {"remaining_sec", map->fin_timeout->remaining_sec}};
    }
    print_json({
        {"outbound_gti", map->outbound_gti},
        {"adjacents", adjacent_json(map->adjacents)},
        {"mapbt", buttons_json(map->mapbt)},
        {"message", optional_text(map->message)},
        {"hpmp", optional_vitals(map->hpmp)},
        {"fin_timeout", std::move(fin)},
        {"current_pos", {{"x", map->current_pos.x}, {"y", map->current_pos.y}}},
        {"outbound_timeout_sec", map->outbound_timeout_sec},
        {"time_of_day",
         map->time_of_day ? nlohmann::ordered_json(page::time_of_day_name(*map->time_of_day))
                          : nlohmann::ordered_json(nullptr)},
    });
    return 0;
}

} // namespace keldmark_page
