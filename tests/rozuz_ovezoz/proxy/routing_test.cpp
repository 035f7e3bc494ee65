#include "rozuz_ovezoz/proxy/routing.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy/exchange.hpp"

namespace routing_test
{

namespace routing = rozuz_ovezoz::proxy::routing;
namespace exchange = rozuz_ovezoz::proxy::exchange;
using routing::HostKind;

TEST(ProxyRouting, splits_the_host_prefix)
{
    struct Case
    {
        std::string path;
        HostKind kind;
        std::string rest;
    };

    const std::vector<Case> cases = {
        {"/__img/items/1.png", HostKind::Image, "/items/1.png"},
        {"/__img", HostKind::Image, ""},
        {"/__imgx/1.png", HostKind::Main, "/__imgx/1.png"},
        {"/__wiki?page=1", HostKind::Wiki, "?page=1"},
        {"/__wiki", HostKind::Wiki, ""},
        {"/__forum#top", HostKind::Forum, "#top"},
        {"/__forumx", HostKind::Main, "/__forumx"},
        {"/main.php?go=inv", HostKind::Main, "/main.php?go=inv"},
    };
    for (const Case& c : cases)
    {
        const auto route = routing::split_host_prefix(c.path);
        EXPECT_EQ(route.kind, c.kind) << c.path;
        EXPECT_EQ(route.rest, c.rest) << c.path;
    }
}

TEST(ProxyRouting, knows_the_auxiliary_main_paths)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/a/pinfo.cgi?id=5", true},
        {"/a/services/service_stat.php", true},
        {"/pbots.cgi", true},
        {"/a/logs.fcg", true},
        {"/a/pinfo.cgi.bak", false},
        {"/services/service_stat.php5", false},
        {"/main.php", false},
    };
    for (const auto& [path, auxiliary] : cases)
    {
        EXPECT_EQ(routing::is_auxiliary_main_path(path), auxiliary) << path;
    }
}

TEST(ProxyRouting, retry_schedules_and_their_delays)
{
    const auto image = routing::schedule_for("GET", HostKind::Image, false);
    const auto plain = routing::schedule_for("GET", HostKind::Main, false);
    EXPECT_EQ(plain, (routing::RetrySchedule{{300, 600}, false}));
    EXPECT_EQ(image, (routing::RetrySchedule{{600, 2000}, true}));
    EXPECT_TRUE(routing::schedule_for("POST", HostKind::Main, false).delays_ms.empty());
    EXPECT_TRUE(routing::schedule_for("GET", HostKind::Main, true).delays_ms.empty());

    EXPECT_EQ(routing::retry_delay_ms(plain, 0, 999'999'999), 300u);
    EXPECT_EQ(routing::retry_delay_ms(plain, 1, 123), 600u);
    for (const std::uint64_t nanos : {0ull, 1ull, 300ull, 301ull, 999'999'999ull})
    {
        const auto first = routing::retry_delay_ms(image, 0, nanos);
        const auto second = routing::retry_delay_ms(image, 1, nanos);
        EXPECT_GE(first, 600u);
        EXPECT_LE(first, 900u);
        EXPECT_GE(second, 2000u);
        EXPECT_LE(second, 3000u);
    }
}

TEST(ProxyExchange, forwards_no_hop_headers_and_no_view_cookie)
{
    const std::vector<rozuz_ovezoz::http::Header> in = {
        {"Host", "game.localhost"},
        {"Origin", "vivovir://game.localhost"},
        {"Referer", "vivovir://game.localhost/main.php"},
        {"Accept-Encoding", "gzip"},
        {"Cookie", "VazidOdez=stolen"},
        {"User-Agent", "view"},
        {"Accept", "text/html"},
        {"Accept", "*/*"},
        {"Connection", "keep-alive"},
    };
    const auto out = exchange::forwarded_request_headers(in);
    std::vector<std::string> names;
    for (const auto& header : out)
    {
        names.push_back(header.name + ": " + header.value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"User-Agent: view", "Accept: text/html", "Accept: */*"}));
}

TEST(ProxyExchange, filters_reply_headers)
{
    const std::vector<rozuz_ovezoz::http::Header> in = {
        {"Set-Cookie", "a=1"},
        {"Cache-Control", "no-cache"},
        {"Content-Type", "text/html; charset=windows-1251"},
        {"transfer-encoding", "chunked"},
        {"X-Game", "1"},
    };
    const auto out = exchange::filter_response_headers(in);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].value, "text/html; charset=windows-1251");
    EXPECT_EQ(out[1].name, "X-Game");
}

TEST(ProxyExchange, recognises_links_that_carry_a_game_action)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1/main.php?get_id=56&act=10&go=inv&vcode=abc", true},
        {"http://127.0.0.1/main.php?vcode=", true},
        {"http://127.0.0.1/main.php?get_id=43&uid=5", true},
        {"http://127.0.0.1/main.php?go=inv", false},
        {"http://127.0.0.1/main.php?get_id=430", false},
        {"http://127.0.0.1/main.php", false},
        {"http://127.0.0.1/main.php?xvcode=1", false},
    };
    for (const auto& [url, action] : cases)
    {
        EXPECT_EQ(exchange::carries_game_action(url), action) << url;
    }
}

} // namespace routing_test
