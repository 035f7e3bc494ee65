#pragma once

// Logs the engine in on the game world double the way the login command
// does, with the retry pauses skipped and the relogin runner doing nothing;
// and starts the action dispatcher with the movement plugin after it, for
// the movement tests with the map shown through the local proxy.

#include <chrono>
#include <expected>
#include <string>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "runtime/oneshot.hpp"
#include "support/test_server.hpp"

namespace test_support
{

// Bounds each wait for what the engine does on its own tasks: the wait ends
// as soon as the condition holds and only a hung engine meets the bound, so
// it is sized for a loaded machine that runs a test twenty times slower than
// an idle one.
inline constexpr std::chrono::seconds WORLD_SETTLE{120};

inline const rozuz_ovezoz::session::login::LoginOptions NO_WAIT{
    .sleep = [](std::chrono::milliseconds, const rt::StopToken&) {
        return true;
    }};

inline void no_relogin(rozuz_ovezoz::engine::context::EngineContext) {}

// The engine's own recovery of a lost session, for the tests of what comes after it.
inline void engine_relogin(rozuz_ovezoz::engine::context::EngineContext context)
{
    rozuz_ovezoz::session::relogin_run::run_relogin(context);
}

// A character the test added to the world, with its password.
[[nodiscard]] inline std::expected<void, std::string> login_on_world(
    rozuz_ovezoz::engine::context::EngineContext& context,
    const std::string& nick,
    const std::string& password)
{
    context.relogin_runner->store(&no_relogin);
    auto result = rozuz_ovezoz::session::login::run_command_login(
        context,
        {.character_id = "hero", .nick = nick, .password = password},
        NO_WAIT);
    // The clan war set's warm-up asks wars.cgi once; tests that count
    // requests start after it, however long a loaded machine makes it take.
    if (!wait_for([&context] { return !context.clan_wars->warming.load(); }, WORLD_SETTLE))
    {
        return std::unexpected(std::string("the clan war warm-up after the login did not end"));
    }
    return result;
}

// Runs the dispatcher on `actions` and the movement plugin (its driver and
// the mine driver), then waits until what the login queued (its own info
// card) has run: true once it has.
[[nodiscard]] inline bool start_movement_engine(
    rozuz_ovezoz::engine::context::EngineContext& context,
    rozuz_ovezoz::action_queue::ActionReceiver actions)
{
    namespace aq = rozuz_ovezoz::action_queue;
    context.runtime->spawn("action-queue", [context, rx = std::move(actions)]() mutable {
        rozuz_ovezoz::engine::run_action_dispatcher(std::move(context), std::move(rx));
    });
    rozuz_ovezoz::plugins::movement_init(context);
    auto [reply, done] = rt::oneshot<aq::ActionResult>();
    if (!aq::enqueue_action(*context.action_queue, aq::Barrier{.label = "test", .reply = std::move(reply)}))
    {
        return false;
    }
    return wait_for([&done] { return done.try_recv().has_value(); }, WORLD_SETTLE);
}

// The start of a movement test on the world behind `harness` (a proxy
// harness): `nick` logged in, the engine's action receiver handed to the
// dispatcher and the movement plugin running; with `show_map`, the map
// asked through the local proxy as the game frame would and its page read.
// Empty, or what went wrong.
template <class Harness>
[[nodiscard]] std::expected<void, std::string> start_movement_fixture(
    Harness& harness,
    const std::string& nick,
    const std::string& password,
    bool show_map)
{
    auto& context = harness.context();
    auto login = login_on_world(context, nick, password);
    if (!login)
    {
        return login;
    }
    auto actions = std::move(*harness.engine->action_queue);
    harness.engine->action_queue.reset();
    if (!start_movement_engine(context, std::move(actions)))
    {
        return std::unexpected(std::string("the dispatcher did not run what the login queued"));
    }
    if (!show_map)
    {
        return {};
    }
    const auto page = harness.get("/main.php");
    if (page.status != 200)
    {
        return std::unexpected("the map page answered " + std::to_string(page.status));
    }
    namespace pages = rozuz_ovezoz::plugins::movement::pages;
    if (!wait_for(
            [&context] { return pages::last_map_page(rozuz_ovezoz::engine::page_ports(context)).has_value(); },
            WORLD_SETTLE))
    {
        return std::unexpected(std::string("the map page was not read"));
    }
    return {};
}

// An event to the movement driver, as the map screen sends it.
template <class Harness>
void send_movement_event(Harness& harness, ruzad_ived::plugins::movement::driver::state::MovementEvent event)
{
    namespace pages = rozuz_ovezoz::plugins::movement::pages;
    pages::send_movement_event(rozuz_ovezoz::engine::page_ports(harness.context()), std::move(event));
}

} // namespace test_support
