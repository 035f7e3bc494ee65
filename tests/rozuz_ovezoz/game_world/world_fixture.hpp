#pragma once

// The real engine logged in to the game world double with its action queue
// dispatcher running, the web view showing the map: for end-to-end tests of
// the executors.

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "ruzad_ived/page/text.hpp"
#include "support/game_world/game_world.hpp"

namespace test_support
{

class WorldEngine
{
public:
    // Adds `character` (password "pw"), logs it in and starts the dispatcher.
    explicit WorldEngine(test_support::game_world::Character character)
        : nick_(character.nick)
    {
        character.password = "pw";
        world.add_character(std::move(character));
        auto& context = harness.context();
        const auto result = login_on_world(context, nick_, "pw");
        EXPECT_TRUE(result) << result.error();
        // The web view shows the map, which offers the inventory.
        const auto map = harness.get("/main.php");
        EXPECT_TRUE(map.page && map.page->variant == ruzad_ived::page::PageKind::Variant::Map);
        auto actions = std::move(*harness.engine->action_queue);
        harness.engine->action_queue.reset();
        context.runtime->spawn("action-queue", [context, rx = std::move(actions)]() mutable {
            rozuz_ovezoz::engine::run_action_dispatcher(std::move(context), std::move(rx));
        });
        // What the login queued (the vitals read) goes before the test's own actions.
        drain();
        // So does the login's own task that reads the chat buttons and the
        // server's clock: it anchors the clock last, and a test that counts
        // requests would otherwise see its "/ch/but.php" land among its own.
        EXPECT_TRUE(wait_for(
            [&context] {
                return rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*context.server_clock).has_value();
            },
            WORLD_SETTLE))
            << "the login's server clock read did not end";
        world.clear_requests();
    }

    // Waits until every action queued so far has run.
    void drain()
    {
        (void)run<rozuz_ovezoz::action_queue::ActionResult>([](auto sender) {
            return rozuz_ovezoz::action_queue::Barrier{"test", std::move(sender)};
        });
    }

    // Sends the action `make` builds around its reply sender and waits for the reply.
    template <class Reply, class Make>
    Reply run(Make make)
    {
        auto [reply, answer] = rt::oneshot<Reply>();
        EXPECT_TRUE(
            rozuz_ovezoz::action_queue::enqueue_action(*harness.context().action_queue, make(std::move(reply))));
        auto got = answer.recv_until(rt::Clock::now() + WORLD_SETTLE);
        EXPECT_TRUE(got.has_value());
        if (!got)
        {
            throw std::runtime_error("no reply");
        }
        return std::move(*got);
    }

    // Shows the map through the proxy and hands it to the movement pages,
    // as the page hook of the movement plugin does; the requests so far are
    // forgotten.
    void show_map()
    {
        const auto map = harness.get("/main.php");
        ASSERT_EQ(map.status, 200);
        rozuz_ovezoz::plugins::movement::pages::on_map_page(
            rozuz_ovezoz::engine::page_ports(harness.context()),
            ruzad_ived::page::text::decode_cp1251(map.body));
        ASSERT_TRUE(
            rozuz_ovezoz::plugins::movement::pages::last_map_page(rozuz_ovezoz::engine::page_ports(harness.context())));
        world.clear_requests();
    }

    // The queries of the world's requests to `path`, in order.
    [[nodiscard]] std::vector<std::string> queries(std::string_view path = "/main.php") const
    {
        std::vector<std::string> out;
        for (const auto& request : world.requests())
        {
            if (request.path == path)
            {
                out.push_back(request.query);
            }
        }
        return out;
    }

    [[nodiscard]] const std::string& nick() const
    {
        return nick_;
    }

    test_support::game_world::GameWorld world;
    test_support::ProxyHarness harness{world.base_url()};

private:
    std::string nick_;
};

// After the game ended the session of `nick` (the test did, `old_session`
// was its cookie value): waits until the engine's own recovery has logged
// the character in again ("relogin:state" restored) and asked for a fresh
// game frame, then loads the main page as the frame would. Answers the new
// session's cookie value, or empty when no recovery came within WORLD_SETTLE.
[[nodiscard]] inline std::string await_new_session(
    test_support::game_world::GameWorld& world,
    ProxyHarness& harness,
    std::string_view nick,
    const std::string& old_session)
{
    const auto seen = [&](std::string_view name, const nlohmann::json& payload) {
        const auto events = harness.events_named(name);
        return std::ranges::any_of(events, [&](const auto& event) { return event.payload == payload; });
    };
    const bool restored = wait_for(
        [&] {
            return seen("relogin:state", nlohmann::json{{"kind", "restored"}}) &&
                   seen("frame:reload", nlohmann::json{{"kind", "fresh"}, {"source", "relogin"}});
        },
        WORLD_SETTLE);
    const std::string session = world.character(nick)->session;
    if (!restored || session.empty() || session == old_session)
    {
        return {};
    }
    (void)harness.get("/main.php");
    return session;
}

// The engine's own recovery stands ready; the game ends the session of
// `nick` and the game frame shows the game's page saying so. Then as
// `await_new_session`.
[[nodiscard]] inline std::string expire_and_log_in_again(
    test_support::game_world::GameWorld& world,
    ProxyHarness& harness,
    std::string_view nick)
{
    harness.context().relogin_runner->store(&engine_relogin);
    const std::string old_session = world.character(nick)->session;
    world.expire_session(nick);
    (void)harness.get("/main.php");
    return await_new_session(world, harness, nick, old_session);
}

// Whether the world saw a request to `path` carrying the session cookie `session`.
[[nodiscard]] inline bool requested_on_session(
    const test_support::game_world::GameWorld& world,
    std::string_view path,
    std::string_view session)
{
    for (const auto& request : world.requests())
    {
        if (request.path == path && request.cookie_value("ZadurAruv") == session)
        {
            return true;
        }
    }
    return false;
}

} // namespace test_support
