#include "rozuz_ovezoz/action_queue/action_queue.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/dispatch_task.hpp"
#include "rozuz_ovezoz/engine/task_loop.hpp"

namespace rozuz_ovezoz::action_queue
{

std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action)
{
    if (!queue.send(std::move(action)))
    {
        return std::unexpected(std::string("action queue send: ") + std::string(rt::SendError::text()));
    }
    return {};
}

namespace
{

void perform(Barrier& barrier)
{
    // A sender that stopped waiting is no fault of the queue.
    (void)barrier.reply.send(ActionResult{});
}

void perform(FetchSelfInfo& action)
{
    // The player info executor is not part of this build.
    (void)action.reply.send(std::unexpected(std::string("fetching the character's own info is not available yet")));
}

} // namespace

void run_action_dispatcher(engine::context::EngineContext context, ActionReceiver actions)
{
    common::log::info(LOG_TARGET, "action queue dispatcher started");
    const rt::StopToken stop = engine::context::stop_token_of(context);
    engine::task_loop::serve_messages(
        actions,
        LOG_TARGET,
        "action queue dispatcher",
        [](QueuedAction action) { std::visit([](auto& kind) { perform(kind); }, action); },
        stop);
    if (stop.stop_requested())
    {
        common::log::info(LOG_TARGET, "action queue dispatcher: engine stopping, exiting");
        return;
    }
    common::log::info(LOG_TARGET, "action queue dispatcher: sender closed, exiting");
    (void)context;
}

} // namespace rozuz_ovezoz::action_queue
