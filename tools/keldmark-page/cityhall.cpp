/*
 * Prints a stored city hall feed as JSON: the city, the start and end times, the orders and the
 * store. The two lists are built first and then moved into the final object, so they must not be
 * used after it is printed.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

namespace keldmark_page
{

int run_cityhall(Args args)
{
    namespace hall = ruzad_ived::plugins::city_hall::page::city_hall;
    using nlohmann::ordered_json;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto feed = hall::parse_city_hall_orders(bytes);
    if (!feed)
    {
        // This parser's error is turned into text by a free function, not by a text() member.
        return report_failure(hall::feed_error_text(feed.error()));
    }
    // Both lists begin as arrays and print [] when the feed has no such items.
    ordered_json orders = ordered_json::array();
    for (const auto& order : feed->orders)
    {
        orders.push_back({
            {"kind", order.kind.text()},
            {"id", order.id},
            {"name", order.name},
            {"img", order.img},
            {"delivered", order.delivered},
            {"required", order.required},
        });
    }
    ordered_json store = ordered_json::array();
    for (const auto& item : feed->store)
    {
        store.push_back({{"kind", item.kind.text()}, {"name", item.name}, {"img", item.img}, {"qty", item.qty}});
    }
    print_json({
        {"city", feed->city},
        {"start_ms", feed->start_ms},
        {"end_ms", feed->end_ms},
        {"order", std::move(orders)},
        {"store", std::move(store)},
    });
    return 0;
}

} // namespace keldmark_page
