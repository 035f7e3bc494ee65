/*
 * Builds small text files in the game's line formats and serves them over HTTP. The sample
 * functions return UTF-8, and text_reply encodes it when a reply is built, so callers pass plain
 * text. ServiceHost registers GET answers on its own server, while serve_city_api adds its two
 * handlers to the GameWorld it is given.
 */
#include "support/game_world/plugins/city_hall/city.hpp"

#include <fmt/format.h>

#include "common/cp1251.hpp"

namespace test_support::game_world::city
{

namespace
{

constexpr std::string_view TEXT_TYPE = "text/plain; charset=windows-1251";

Reply text_reply(const std::string& utf8, std::optional<std::string> last_modified = {})
{
    Reply reply{
        .status = 200,
        .headers = {{"Content-Type", std::string(TEXT_TYPE)}},
        .body = common::cp1251::encode(utf8)};
    // Without a value the reply carries no Last-Modified header at all, not an empty one.
    if (last_modified)
    {
        reply.headers.emplace_back("Last-Modified", *last_modified);
    }
    return reply;
}

} // namespace

std::string sample_clan_rosters()
{
    // A clan's roster comes last: members split by '#', their fields by ','. "dark" has two
    // members, "light" one after an empty fifth field, and "grey" none.
    return "dark|Тёмные|7|12|light|1,Тёмный Лорд,15,1#2,Тень,12,3\n"
           "light|Светлые|3|10||3,Светоч,14,1\n"
           "grey|Серые|0|5||\n";
}

std::string sample_clan_rating()
{
    // The first line is a heading with three names, while the data lines have six fields.
    return "Место|Клан|Очки\n"
           "7|dark.gif|Тёмные|1200|0|12\n"
           "3|light.gif|Светлые|900|0|10\n";
}

std::string sample_weekly_rating()
{
    return "7|dark.gif|Тёмный Лорд|15|2500\n"
           "3|none|Светоч|14|+1800\n";
}

std::string city_hall_feed(int city, const std::vector<std::string>& store_items)
{
    std::string feed = fmt::format("{}|20.12.2026 00:00|03.01.2027 00:00\n", city);
    // The two offers are split by '@'. The second one's name holds a comma, so it splits into
    // seven pieces where the first gives six.
    feed += "order|res,5,Дубовые брёвна,oak.gif,40,100@item,7,Кирка, стальная,pick.gif,0,3\n";
    for (const auto& item : store_items)
    {
        // Names go in unescaped, so a '|' in one would shift the fields after it.
        feed += fmt::format("store|item|{}|tp.gif|2\n", item);
    }
    return feed;
}

std::string sample_wars()
{
    return "dark,Тёмные,7,12,light,Светлые,3,10,2,15,9,1798300800,1798905600\n";
}

std::string sample_buildings()
{
    return "wall,Стена, большая,5|10|3@6|20|20\n"
           "gate,Ворота\n";
}

ServiceHost::ServiceHost()
{
    // Paths that nothing was registered for answer 404.
    server_.otherwise([](const RecordedRequest&) { return Reply{.status = 404, .headers = {}, .body = {}}; });
}

std::string ServiceHost::base_url() const
{
    return server_.base_url();
}

void ServiceHost::put(const std::string& path, const std::string& text, std::optional<std::string> last_modified)
{
    server_.on("GET", path, text_reply(text, std::move(last_modified)));
}

void ServiceHost::put_utf8(const std::string& path, const std::string& text)
{
    // Skips text_reply, whose encoding would lose the characters this reply must keep.
    server_.on(
        "GET",
        path,
        Reply{
            .status = 200,
            .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
            .body = "\xEF\xBB\xBF" + text});
}

void ServiceHost::fail(const std::string& path, int status)
{
    server_.on("GET", path, Reply{.status = status, .headers = {}, .body = {}});
}

void ServiceHost::put_samples()
{
    put("/info/clans.txt", sample_clan_rosters(), std::string(SAMPLE_LAST_MODIFIED));
    put("/rate/clans.txt", sample_clan_rating(), std::string(SAMPLE_LAST_MODIFIED));
    for (int prof = 0; prof < 4; ++prof)
    {
        put(fmt::format("/rate/weekly_{}.txt", prof), sample_weekly_rating(), std::string(SAMPLE_LAST_MODIFIED));
    }
    put("/info/cityhall_1.txt", city_hall_feed(1, {"Телепорт (Гиблая Топь)", "Свиток опыта"}));
    put("/info/cityhall_2.txt", city_hall_feed(2, {"Свиток опыта"}));
}

std::vector<std::string> ServiceHost::paths() const
{
    std::vector<std::string> out;
    for (const auto& request : server_.requests())
    {
        out.push_back(request.path);
    }
    return out;
}

void ServiceHost::clear_requests()
{
    server_.clear_requests();
}

void serve_city_api(GameWorld& world, const std::string& wars, const std::string& buildings)
{
    // The handlers capture copies of the texts, because they run after this call's arguments may
    // be gone.
    world.on("GET", "/modules/api/wars.cgi", [wars](const WorldRequest&, WorldState&) { return text_reply(wars); });
    world.on("GET", "/modules/api/getcity.cgi", [buildings](const WorldRequest&, WorldState&) {
        return text_reply(buildings);
    });
}

} // namespace test_support::game_world::city
