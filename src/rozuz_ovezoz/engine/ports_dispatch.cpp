#include "rozuz_ovezoz/engine/ports_dispatch.hpp"

#include <chrono>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

using engine::context::EngineContext;

constexpr std::string_view DISPATCHER_LABEL = "dispatcher";
constexpr std::chrono::milliseconds FRAME_QUIET_DEADLINE{5000};

void dispatch(EngineContext& context, const DispatcherClock& clock, QueuedAction action)
{
    const kinds::ActionKind& kind = kind_of(action);
    std::optional<util::BusyGuard> busy;
    if (!kind.progress.empty() && context.excursion)
    {
        busy.emplace(util::begin_busy(util::busy_ports(context), std::string(kind.progress)));
    }
    if (kind.excursion)
    {
        util::wait_frame_quiet(
            util::FrameQuietPorts{.state = *context.proxy_state, .now = clock.now, .sleep = clock.sleep},
            DISPATCHER_LABEL,
            FRAME_QUIET_DEADLINE);
    }
    else if (context.excursion)
    {
        executors::session::discharge_deferred_settle(executor_ports::session_ports(context));
    }
    Performer performer{context};
    std::visit([&](auto& variant) { perform_kind(performer, variant); }, action);
    if (busy)
    {
        util::finish_busy(std::move(*busy));
    }
}

DispatcherClock real_clock(rt::StopToken stop)
{
    return DispatcherClock{
        .now = [] { return rt::Clock::now(); },
        .sleep = [stop](std::chrono::milliseconds pause) { return rt::sleep_for(pause, stop); },
    };
}

} // namespace

void run_action_dispatcher(EngineContext context, ActionReceiver actions)
{
    const rt::StopToken stop = engine::context::stop_token_of(context);
    run_action_dispatcher(std::move(context), std::move(actions), real_clock(stop));
}

void run_action_dispatcher(EngineContext context, ActionReceiver actions, DispatcherClock clock)
{
    common::log::info(LOG_TARGET, "action queue dispatcher started");
    const rt::StopToken stop = engine::context::stop_token_of(context);
    tasks::loop::serve_messages(
        actions,
        LOG_TARGET,
        "action queue dispatcher",
        [&](QueuedAction action) { dispatch(context, clock, std::move(action)); },
        stop);
    if (stop.stop_requested())
    {
        common::log::info(LOG_TARGET, "action queue dispatcher: engine stopping, exiting");
        return;
    }
    common::log::info(LOG_TARGET, "action queue dispatcher: sender closed, exiting");
}

} // namespace rozuz_ovezoz::action_queue
