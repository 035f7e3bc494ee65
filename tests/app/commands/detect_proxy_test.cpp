// Proxy detection through real proxies on 127.0.0.1 (microsocks, tinyproxy)
// towards a local stand-in of the game's front page.
#include "app/commands/detect_proxy.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "common/log.hpp"
#include "support/proxy_process.hpp"
#include "support/test_server.hpp"

namespace detect_proxy_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using test_support::ProxyProcess;
namespace detect = keldmark_lib::commands::detect_proxy;

// Runs the detect_proxy command through the dispatcher against a real local proxy process, with
// `game` standing in for the site that the probe has to reach. EngineFixture::SetUp asks
// game_origin for the address, so the engine is built already pointing at that server. A test
// first sets the reply for "/", then starts a proxy and passes its port to detect, which returns
// the "ok: ..." or "error: ..." text to compare.
class DetectProxy : public EngineFixture
{
protected:
    std::optional<std::string> game_origin() override
    {
        // SetUp runs after the whole object is constructed, so `game` is already there even though
        // the base class makes the call.
        return game.base_url();
    }

    std::string detect(std::uint16_t port, nlohmann::json extra = nlohmann::json::object())
    {
        // `update` overwrites equal keys, so `extra` can add credentials and could also replace
        // the host or port.
        nlohmann::json args = {{"host", "127.0.0.1"}, {"port", port}};
        args.update(extra);
        return call("detect_proxy", args);
    }

    test_support::TestServer game;
};

TEST_F(DetectProxy, names_socks5_for_a_socks_proxy_and_http_for_an_http_proxy)
{
    // The body holds no recognisable words, so the cookie is what marks this reply as the game's.
    game.on(
        "GET",
        "/",
        test_support::Reply{.status = 200, .headers = {{"Set-Cookie", "watermark=1; Path=/"}}, .body = "hi"});
    common::log::ScopedCapture capture;
    auto socks = ProxyProcess::start({.kind = ProxyProcess::Kind::Socks5, .user = {}, .password = {}});
    ASSERT_TRUE(socks);
    EXPECT_EQ(detect(socks->port()), "ok: \"socks5\"");
    const auto lines = capture.lines();
    EXPECT_NE(
        std::ranges::find(
            lines,
            "INFO keldmark_lib::commands::proxy: detect_proxy: 127.0.0.1:" + std::to_string(socks->port()) +
                " speaks socks5"),
        lines.end());

    auto http = ProxyProcess::start({.kind = ProxyProcess::Kind::Http, .user = {}, .password = {}});
    ASSERT_TRUE(http);
    EXPECT_EQ(detect(http->port()), "ok: \"http\"");
}

TEST_F(DetectProxy, the_challenge_page_counts_as_the_game_and_credentials_reach_the_proxy)
{
    // The mark starts after 4000 spaces and is still found, despite status 503; the same words
    // after 9000 characters are refused in the next test.
    game.on(
        "GET",
        "/",
        test_support::Reply{.status = 503, .headers = {}, .body = std::string(4000, ' ') + "Please Wait"});
    auto socks = ProxyProcess::start({.kind = ProxyProcess::Kind::Socks5, .user = "u", .password = "secret"});
    ASSERT_TRUE(socks);
    EXPECT_EQ(detect(socks->port(), {{"username", "u"}, {"password", "secret"}}), "ok: \"socks5\"");
    // A refused login gets the general "not recognised" text, not one of its own.
    EXPECT_EQ(
        detect(socks->port(), {{"username", "u"}, {"password", "wrong"}}),
        "error: " + std::string(detect::NOT_RECOGNISED));
}

TEST_F(DetectProxy, an_answer_that_is_not_the_game_or_shows_its_mark_too_late_is_not_recognised)
{
    game.on(
        "GET",
        "/",
        test_support::Reply{.status = 200, .headers = {}, .body = std::string(9000, 'x') + "Please Wait"});
    auto http = ProxyProcess::start({.kind = ProxyProcess::Kind::Http, .user = {}, .password = {}});
    ASSERT_TRUE(http);
    EXPECT_EQ(detect(http->port()), "error: " + std::string(detect::NOT_RECOGNISED));
}

TEST_F(DetectProxy, a_closed_port_or_a_bad_setting_answers_before_any_probe)
{
    const auto port = test_support::free_loopback_port();
    EXPECT_EQ(detect(port), "error: не удалось подключиться к прокси: Connection refused");
    // The port is still closed, yet the answer is about the missing username: settings are checked
    // before connecting.
    EXPECT_EQ(detect(port, {{"password", "p"}}), "error: proxy password set without a username");
    // A host of one space counts as empty.
    EXPECT_EQ(call("detect_proxy", {{"host", " "}, {"port", 1}}), "error: proxy host is empty");
    EXPECT_EQ(
        call("detect_proxy", {{"host", "h"}, {"port", 70000}}),
        "error: invalid args `port` for command `detect_proxy`: invalid value: integer `70000`, expected an integer "
        "from 0 to 65535");
    EXPECT_TRUE(game.requests().empty());
}

TEST(ConnectTest, a_name_without_an_address_is_named_so)
{
    // Names under .invalid are reserved and do not resolve, so the test needs no real host.
    auto reached = detect::connect_test("no-such-host.invalid", 80, std::chrono::seconds(6));
    ASSERT_FALSE(reached);
    EXPECT_EQ(reached.error(), "could not resolve to any address");
}

} // namespace

} // namespace detect_proxy_test
