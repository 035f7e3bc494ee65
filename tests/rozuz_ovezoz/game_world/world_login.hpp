#pragma once

// Logs the engine in on the game world double the way the login command
// does, with the retry pauses skipped and the relogin runner doing nothing;
// and starts the action dispatcher with the movement plugin after it.

#include <chrono>
#include <expected>
#include <string>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/dispatch_task.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "runtime/oneshot.hpp"
#include "support/test_server.hpp"

namespace test_support
{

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
    // requests start after it.
    (void)wait_for([&context] { return !context.clan_wars->warming.load(); });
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
        aq::run_action_dispatcher(std::move(context), std::move(rx));
    });
    rozuz_ovezoz::plugins::movement_init(context);
    auto [reply, done] = rt::oneshot<aq::ActionResult>();
    if (!aq::enqueue_action(*context.action_queue, aq::Barrier{.label = "test", .reply = std::move(reply)}))
    {
        return false;
    }
    return wait_for([&done] { return done.try_recv().has_value(); });
}

} // namespace test_support
