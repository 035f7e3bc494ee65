/*
 * Runs queued actions against an engine context that the task owns until it ends. Before an action
 * is performed, an excursion kind waits for the frame to go quiet, while another kind first
 * discharges a settle left waiting. The entry point without a clock supplies the real one and
 * hands over to the entry point that takes it, which serves the queue until the engine stops or
 * the senders are gone.
 */
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"

#include <chrono>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

using engine::context::EngineContext;

constexpr std::string_view DISPATCHER_LABEL = "dispatcher";
constexpr std::chrono::milliseconds FRAME_QUIET_DEADLINE{5000};

void dispatch(EngineContext& context, const DispatcherClock& clock, action_queue::QueuedAction action)
{
    const action_queue::kinds::ActionKind& kind = action_queue::kind_of(action);
    // Stays empty for a kind without progress text or a context without an excursion, so
    // finish_busy below runs only after a begin_busy.
    std::optional<action_queue::util::BusyGuard> busy;
    if (!kind.progress.empty() && context.excursion)
    {
        busy.emplace(
            action_queue::util::begin_busy(action_queue::util::busy_ports(context), std::string(kind.progress)));
    }
    if (kind.excursion)
    {
        action_queue::util::wait_frame_quiet(
            action_queue::util::FrameQuietPorts{.state = *context.proxy_state, .now = clock.now, .sleep = clock.sleep},
            DISPATCHER_LABEL,
            FRAME_QUIET_DEADLINE);
    }
    else if (context.excursion)
    {
        // The null check above is required: discharge_deferred_settle dereferences
        // context.excursion without a check of its own.
        action_queue::executors::session::discharge_deferred_settle(context);
    }
    action_queue::Performer performer{context};
    std::visit([&](auto& variant) { action_queue::perform_kind(performer, variant); }, action);
    if (busy)
    {
        action_queue::util::finish_busy(std::move(*busy));
    }
}

DispatcherClock real_clock(rt::StopToken stop)
{
    // The sleep holds its own copy of the token, since the clock outlives this call's parameter.
    return DispatcherClock{
        .now = [] { return rt::Clock::now(); },
        .sleep = [stop](std::chrono::milliseconds pause) { return rt::sleep_for(pause, stop); },
    };
}

} // namespace

void run_action_dispatcher(EngineContext context, action_queue::ActionReceiver actions)
{
    // Taken before the move below, after which context can no longer be asked for it.
    const rt::StopToken stop = engine::context::stop_token_of(context);
    run_action_dispatcher(std::move(context), std::move(actions), real_clock(stop));
}

void run_action_dispatcher(EngineContext context, action_queue::ActionReceiver actions, DispatcherClock clock)
{
    common::log::info(action_queue::LOG_TARGET, "action queue dispatcher started");
    const rt::StopToken stop = engine::context::stop_token_of(context);
    tasks::loop::serve_messages(
        actions,
        action_queue::LOG_TARGET,
        "action queue dispatcher",
        [&](action_queue::QueuedAction action) { dispatch(context, clock, std::move(action)); },
        stop);
    // Both endings return here alike, so the token tells them apart; if both happen together, the
    // stop is what gets logged.
    if (stop.stop_requested())
    {
        common::log::info(action_queue::LOG_TARGET, "action queue dispatcher: engine stopping, exiting");
        return;
    }
    common::log::info(action_queue::LOG_TARGET, "action queue dispatcher: sender closed, exiting");
}

} // namespace rozuz_ovezoz::engine
