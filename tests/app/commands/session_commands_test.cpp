/*
 * Runs the session commands through the dispatcher against a local server that plays the game's
 * pages: login, logout, the character lists, the route probe, the current page and the server
 * clock. The fixture sets up the routes for a login that works, and a test that needs another
 * outcome registers its own reply for the path. Besides the answers, the tests check the requests
 * received, the files under data/sessions and the captured log.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/session.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/lock_holder.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "support/fixtures.hpp"

namespace session_commands_test
{

namespace
{

// The status can be changed while the page stays the same, which lets one fixture serve as a
// normal page, a redirect or a server error.
test_support::Reply html(const std::string& fixture, int status = 200)
{
    return test_support::Reply{
        .status = status,
        .headers = {{"Content-Type", "text/html; charset=windows-1251"}, {"Connection", "close"}},
        .body = test_support::load_fixture("session/" + fixture)};
}

class SessionCommandsTest : public dispatch_fixture::EngineFixture
{
protected:
    std::optional<std::string> game_origin() override
    {
        // The main page is served in its expired form, so probe_session answers false. The live
        // page comes only as the reply to the login post, together with the session cookie.
        server.on("GET", "/main.php", html("main_expired.html"));
        server.on("GET", "/", html("front.html"));
        auto landed = html("main_live.html");
        landed.headers.push_back({"Set-Cookie", "ZadurAruv=s3cr3t; Path=/"});
        server.on("POST", "/game.php", landed);
        server.on("GET", "/exit.php", html("front.html"));
        server.on("GET", "/ch/but.php", html("but.html"));
        return server.base_url();
    }

    test_support::TestServer server;
    // A member and not a local, so it covers the whole body of each test and can prove that a line
    // was not logged.
    common::log::ScopedCapture capture;
};

TEST_F(SessionCommandsTest, login_with_credentials_answers_null_and_logout_clears_the_session)
{
    EXPECT_EQ(call("probe_session"), "ok: false");
    EXPECT_EQ(
        call(
            "login_with_credentials",
            {{"id", "hero"}, {"nick", "Тёмный Лес"}, {"password", "pw"}, {"flashPassword", nullptr}}),
        "ok: null");
    const auto requests = server.requests();
    bool posted = false;
    for (const auto& request : requests)
    {
        // The nick goes out as percent-encoded windows-1251 with a plus for the space: "ё" is the
        // one byte B8, where UTF-8 would give two.
        posted = posted || (request.method == "POST" && request.path == "/game.php" &&
                            request.body == "player_nick=%D2%B8%EC%ED%FB%E9+%CB%E5%F1&player_password=pw");
    }
    EXPECT_TRUE(posted);
    // The session is stored under the character id, not the nick, and logout must take the cookie
    // file away again.
    EXPECT_TRUE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json")));
    EXPECT_EQ(call("list_live_characters"), "ok: []");
    EXPECT_EQ(call("get_login_throttle", {{"character", "hero"}}), R"(ok: {"retry_after_secs":0})");
    EXPECT_EQ(call("logout"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/cookies.json")));
    // The value of the session cookie must not reach the log at any point of the login or logout.
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    }
}

TEST_F(SessionCommandsTest, a_login_refused_by_the_game_answers_its_reason)
{
    auto rejected = html("front.html", 302);
    // The reason is taken from the msg parameter of the redirect and passed on as it was sent,
    // still percent-encoded. The parameters around it are left out.
    rejected.headers.push_back({"Location", "/index.php?a=1&msg=Bad%20pass&b=2"});
    server.on("POST", "/game.php", rejected);
    server.on("GET", "/index.php", html("front.html"));
    EXPECT_EQ(
        call("login_with_credentials", {{"id", "hero"}, {"nick", "Hero"}, {"password", "pw"}}),
        "error: login rejected by server (msg=Bad%20pass)");
    // A refused login leaves nothing behind that a later relogin could use.
    EXPECT_EQ(call("relogin_now"), R"(ok: {"kind":"no_credentials"})");
}

TEST_F(SessionCommandsTest, the_character_lists_come_from_the_sessions_folder)
{
    // The marker file counts by being there; it is empty. The folder a.b has the same marker but
    // does not appear in the answer.
    box.write("data/sessions/abc/no-autologin", "");
    box.write("data/sessions/a.b/no-autologin", "");
    std::filesystem::create_directories(box.path("data/sessions/other"));
    // The lock has to be held while the list is read, since a held session.lock is what makes
    // "other" count as live.
    test_support::LockHolder holder(box.path("data/sessions/other/session.lock"));
    EXPECT_EQ(call("list_inhibited_characters"), R"(ok: ["abc"])");
    EXPECT_EQ(call("list_live_characters"), R"(ok: ["other"])");
    EXPECT_EQ(call("get_chat_game_actions"), R"(ok: {"actions":[]})");
}

TEST_F(SessionCommandsTest, probe_endpoints_answers_every_route_in_table_order)
{
    const std::string answer = call("probe_endpoints");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    // Cuts off the four characters of "ok: " and leaves the JSON.
    const auto json = nlohmann::json::parse(answer.substr(4));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["id"], "default");
    EXPECT_EQ(json[1]["id"], "de");
    EXPECT_EQ(json[2]["id"], "kz");
    // With the game server fixed, the routes that pin the game's own
    // addresses are not dialled: nothing leaves this machine.
    EXPECT_TRUE(json[1]["ttfbMs"].is_null());
    EXPECT_TRUE(json[2]["ttfbMs"].is_null());
    // The missing times alone could also mean a failed attempt. That neither route has a log line
    // shows that it was not tried, while the default route was.
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find("probe_endpoints: de "), std::string::npos) << line;
        EXPECT_EQ(line.find("probe_endpoints: kz "), std::string::npos) << line;
    }
    EXPECT_TRUE(std::ranges::any_of(capture.lines(), [](const std::string& line) {
        return line.find("probe_endpoints: default") != std::string::npos;
    }));
}

TEST_F(SessionCommandsTest, get_current_page_names_the_kind_of_the_page_shown)
{
    using ruzad_ived::page::PageKind;
    EXPECT_EQ(call("get_current_page"), R"(ok: "unknown")") << "before any page";
    // The page is put into the slot directly, so this tests the naming alone, without a page
    // passing through the proxy.
    auto& slot = engine->ports.proxy_state->current_page;
    const std::pair<PageKind, const char*> cases[] = {
        {PageKind::Variant::Map, "map"},
        {PageKind::inventory(ruzad_ived::page::InventoryView{}), "inventory"},
        {PageKind::Variant::DwarfShop, "dwarfshop"},
        {PageKind::Variant::ResourceExchange, "resource_exchange"},
        {PageKind::Variant::Unknown, "unknown"},
    };
    for (const auto& [kind, name] : cases)
    {
        *rozuz_ovezoz::locks::lock_named(slot, rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE) = kind;
        EXPECT_EQ(call("get_current_page"), std::string("ok: \"") + name + "\"");
    }
}

TEST_F(SessionCommandsTest, get_server_time_anchors_the_clock_from_the_chat_buttons_page)
{
    const std::string answer = call("get_server_time");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    const auto json = nlohmann::json::parse(answer.substr(4));
    ASSERT_EQ(json.size(), 1u);
    // 12:00:00 on the page, plus at least the fixed half second.
    const auto sod = json.at("sod_ms").get<std::uint64_t>();
    // Noon is 12 × 3600 × 1000 = 43,200,000 ms, and the half second makes it 43,200,500. The upper
    // bound is one minute past noon, which leaves 59.5 seconds for a slow run.
    EXPECT_GE(sod, 43'200'500u);
    EXPECT_LT(sod, 43'260'000u);
}

TEST_F(SessionCommandsTest, get_server_time_answers_the_clocks_error)
{
    // Takes the place of the route set up by the fixture; the page is the same, so the status
    // alone must cause the error.
    server.on("GET", "/ch/but.php", html("but.html", 500));
    EXPECT_EQ(call("get_server_time"), "error: but.php returned HTTP 500 Internal Server Error");
}

} // namespace

} // namespace session_commands_test
