// The real engine against the game world double: a login, the pages
// through the local proxy, faults, and the logout.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/endpoints.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "support/game_world/game_world.hpp"

namespace world_session_test
{

namespace
{

namespace gw = test_support::game_world;
namespace login = rozuz_ovezoz::session::login;
namespace post_login = rozuz_ovezoz::session::post_login;
using Variant = ruzad_ived::page::PageKind::Variant;

const login::LoginOptions NO_WAIT{.sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
    return true;
}};

// The relogin an expired page starts is not under test here.
void no_relogin(rozuz_ovezoz::engine::context::EngineContext) {}

class WorldSession : public ::testing::Test
{
protected:
    WorldSession()
    {
        world.add_character({.nick = "Тёмный Лес", .password = "pw 1+~", .cell = {80, 50}});
        harness.context().relogin_runner->store(&no_relogin);
    }

    void log_in()
    {
        const auto result = login::run_command_login(
            harness.context(),
            {.character_id = "hero", .nick = "Тёмный Лес", .password = "pw 1+~"},
            NO_WAIT);
        ASSERT_TRUE(result) << result.error();
    }

    std::vector<gw::WorldRequest> requests_to(const std::string& path) const
    {
        std::vector<gw::WorldRequest> out;
        for (auto& request : world.requests())
        {
            if (request.path == path)
            {
                out.push_back(request);
            }
        }
        return out;
    }

    gw::GameWorld world;
    test_support::ProxyHarness harness{world.base_url()};
};

// The server picker measures the route to the game the client plays on; the
// routes that pin the game's own addresses are not dialled.
TEST_F(WorldSession, the_route_measurement_knows_the_game_server_by_its_answer)
{
    log_in();
    const auto rows = rozuz_ovezoz::session::endpoints::probe_endpoints(harness.context());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["id"], "default");
    EXPECT_TRUE(rows[0]["ttfbMs"].is_number()) << rows.dump();
    EXPECT_TRUE(rows[1]["ttfbMs"].is_null());
    EXPECT_TRUE(rows[2]["ttfbMs"].is_null());
}

TEST_F(WorldSession, the_engine_logs_in_with_the_form_post_and_reads_the_landing_page_as_the_map)
{
    log_in();
    const auto posts = requests_to("/game.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].field("player_nick"), "Тёмный Лес");
    EXPECT_EQ(posts[0].field("player_password"), "pw 1+~");

    const auto character = world.character("Тёмный Лес");
    ASSERT_TRUE(character);
    ASSERT_FALSE(character->session.empty());
    auto& state = *harness.context().proxy_state;
    EXPECT_EQ(post_login::jar_cookie(state, post_login::SESSION_COOKIE), character->session);
    EXPECT_EQ(post_login::jar_cookie(state, post_login::CHARACTER_COOKIE), character->id);

    // The landing page the login followed its redirect to, then the same
    // page through the proxy, classified and read as the map.
    const auto landings = requests_to("/main.php");
    ASSERT_FALSE(landings.empty());
    EXPECT_NE(landings.back().cookie.find("ZadurAruv=" + character->session), std::string::npos);
    const auto answer = harness.get("/main.php");
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.page);
    EXPECT_EQ(answer.page->variant, Variant::Map);
    const auto map = ruzad_ived::page::parse_map_page(answer.body);
    ASSERT_TRUE(map) << map.error().text();
    EXPECT_EQ(map->current_pos, (ruzad_ived::page::MapPos{80, 50}));
}

TEST_F(WorldSession, the_logout_ends_the_session_in_the_world)
{
    log_in();
    const auto out = rozuz_ovezoz::session::logout::engine_logout(harness.context());
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(requests_to("/exit.php").size(), 1u);
    EXPECT_TRUE(world.character("Тёмный Лес")->session.empty());
}

TEST_F(WorldSession, three_unavailable_main_pages_then_a_normal_one_reach_the_map)
{
    log_in();
    world.clear_requests();
    world.script_fault({.kind = gw::FaultKind::Unavailable, .path = "/main.php", .count = 3});
    // The proxy tries a main page three times: the web view gets the third
    // 503, and its reload the map.
    const auto failed = harness.get("/main.php");
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(requests_to("/main.php").size(), 3u);
    EXPECT_EQ(harness.recorded_sleeps().size(), 2u);
    const auto answer = harness.get("/main.php");
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.page);
    EXPECT_EQ(answer.page->variant, Variant::Map);
    EXPECT_EQ(requests_to("/main.php").size(), 4u);
}

TEST_F(WorldSession, an_expired_session_answers_the_login_page_and_the_hook_reports_it)
{
    log_in();
    world.expire_session("Тёмный Лес");
    const auto answer = harness.get("/main.php");
    ASSERT_TRUE(answer.page);
    EXPECT_EQ(answer.page->variant, Variant::Login);
    EXPECT_EQ(harness.events_named("session:expired").size(), 1u);
}

} // namespace

} // namespace world_session_test
