/*
 * Prints a stored building object page with its board, or, when the second argument is "planar",
 * the gate list of a planar menu. Both forms start from the same raw bytes, and each has its own
 * parser. A parser's error ends the command through report_failure before any JSON is printed.
 */
#include "ruzad_ived/page/building.hpp"

#include <map>

#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"

namespace keldmark_page
{

namespace
{

namespace building = ruzad_ived::page::building;
using nlohmann::ordered_json;

int print_planar_menu(const std::string& bytes)
{
    const auto gates = building::read_planar_menu(bytes);
    if (!gates)
    {
        return report_failure(gates.error().text());
    }
    // Starts as an array, so that a menu without gates prints [].
    ordered_json out = ordered_json::array();
    for (const auto& gate : *gates)
    {
        out.push_back({{"name", gate.name}, {"value", gate.value}, {"island_id", gate.island_id}});
    }
    print_json(out);
    return 0;
}

} // namespace

int run_building(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    if (args.size() > 1)
    {
        // A misspelt word is refused instead of being read as the object page form. The file is
        // read first, so an unreadable one is reported before a wrong word.
        if (args[1] != "planar")
        {
            return report_failure("the second argument is \"planar\" or nothing");
        }
        return print_planar_menu(bytes);
    }
    const auto page = ruzad_ived::plugins::auto_siege::page::building_object::parse_obj_info(bytes);
    if (!page)
    {
        return report_failure(page.error().text());
    }
    ordered_json bids = ordered_json::array();
    for (const auto& bid : page->board.requests)
    {
        bids.push_back({{"amount", bid.money}, {"mine", bid.has_player}});
    }
    // Sorted, so that the output does not depend on the table's order.
    const std::map<std::string, std::string> actions(page->actions.begin(), page->actions.end());
    // Each pair becomes a key of one object. A missing up_price prints as null, so the key is
    // there either way; both branches are wrapped in ordered_json because the conditional needs a
    // common type.
    print_json({
        {"up_price", page->up_price ? ordered_json(*page->up_price) : ordered_json(nullptr)},
        {"board", {{"bids", std::move(bids)}, {"queued", page->board.total_requests}, {"active", page->board.active}}},
        {"summary", ruzad_ived::plugins::auto_siege::page::citydef::board_summary(page->board)},
        {"title", optional_text(page->title)},
        {"name", optional_text(page->name)},
        {"actions", actions},
        {"vitals", optional_vitals(page->vitals)},
    });
    return 0;
}

} // namespace keldmark_page
