// The gathering plugin's wiring: the tick's ports over the engine context and
// its two service tasks, the minute's reset sweep and the second's timer tick,
// which also starts the owed gathering tool equip; entering the inventory
// lifts the tool's absence latch.

#include <chrono>
#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/gathering/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/tick.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;
namespace gt = gathering;

// The wait comes before the sweep, so the first sweep runs a minute after start, not at start.
constexpr std::chrono::seconds SWEEP_EVERY{60};
constexpr std::chrono::seconds TICK_EVERY{1};

// Builds the ports once for both tasks. Each closure captures its handles, or a copy of the
// context, by value, because the tasks go on running after `gathering_init` has returned and its
// reference may be gone.
gt::TickPorts tick_ports(EngineContext& context)
{
    gt::TickPorts ports;
    ports.now_ms = gt::wall_clock_ms;
    ports.server_ms_of_day = [clock = context.server_clock] {
        return rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*clock);
    };
    // The clock's time is copied field by field into the plugin's own type; a clock error passes
    // through as its text.
    ports.server_time_of_day = [ctx = context]() mutable -> std::expected<gt::ServerTime, std::string> {
        auto time = session::server_time::server_time_of_day(engine::clock_ports(ctx));
        if (!time)
        {
            return std::unexpected(std::move(time.error()));
        }
        return gt::ServerTime{.hour = time->hour, .minute = time->minute, .second = time->second};
    };
    // Login is read from the cookie jar: the session cookie being present is the whole test.
    ports.logged_in = [state = context.proxy_state] {
        return session::post_login::jar_cookie(*state, session::post_login::SESSION_COOKIE).has_value();
    };
    // Strictly opt-in: a missing setting or any value other than JSON `true` reads as off.
    ports.ready_in_chat = [player = context.player_settings] {
        return settings::read_player_setting(*player, "gathering", "timerReadyInChat") == nlohmann::json(true);
    };
    ports.chat_line =
        [hooks = context.chat_hooks](std::string_view text, ruzad_ived::plugins::chat::message::SystemKind kind) {
            events::client_notices::post_client_kind_line(hooks, text, kind);
        };
    ports.notify = [ctx = context](ruzad_ived::plugins::notifications::UserNotice notice) mutable {
        rozuz_ovezoz::notices::notifications::dispatch_notification(ctx, std::move(notice));
    };
    ports.sink = context.sink;
    ports.start_tool_equip = [tool = plugins::gathering::init_ports::gathering_tool_ports(context)](std::uint64_t now) {
        gathering::map::start_due_tool_equip(tool, now);
    };
    return ports;
}

} // namespace

void gathering_init(EngineContext& context)
{
    // The callback keeps its own handles to the push state and the sink, since it fires long after
    // this call.
    registry::register_inventory_entered_callback(
        *context.parser_registry,
        [push = context.gathering_push_state, sink = context.sink](std::string_view) {
            rozuz_ovezoz::plugins::gathering::tool::lift_tool_absence_latch(push->gather_tool, *sink);
        });
    const gt::TickPorts ports = tick_ports(context);
    context.runtime->spawn(
        "gathering-reset-sweep",
        [store = gt::gathering_store(context.gathering), ports, stop = engine::context::stop_token_of(context)] {
            // `sleep_for` gives false once the stop is requested, which ends the task without a
            // last sweep.
            while (rt::sleep_for(SWEEP_EVERY, stop))
            {
                gt::sweep_once(*store, ports);
            }
        });
    context.runtime->spawn(
        "gathering-timer-tick",
        [store = gt::gathering_store(context.gathering), ports, stop = engine::context::stop_token_of(context)] {
            // Each due time is counted from the previous one, not from the end of the tick, so a
            // tick's own run time does not add up as drift. The `do` form runs the first tick at
            // once.
            auto next = rt::Clock::now();
            do
            {
                gt::tick_once(*store, ports);
                next += TICK_EVERY;
                // Missed ticks are skipped, not made up in a burst.
                if (const auto now = rt::Clock::now(); next < now)
                {
                    // Example: a tick due at 10.0 s that ends at 13.4 s leaves `next` at 11.0,
                    // which is moved to 13.4. One tick follows at once and the one after it is due
                    // at 14.4, in place of three late ones.
                    next = now;
                }
            } while (rt::sleep_until(next, stop));
        });
}

} // namespace rozuz_ovezoz::plugins
