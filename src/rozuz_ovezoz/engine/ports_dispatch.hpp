#pragma once

// The dispatcher task of the action queue: each action handed to its executor
// with the executor's ports built over the engine context. Part of the
// composition root; apart from the queue's types, since the context holds the
// queue's sending end.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::engine
{

// What the dispatcher's frame-quiet wait reads the time with and sleeps by;
// the sleep answers false when the engine stops.
struct DispatcherClock
{
    std::function<rt::Instant()> now;
    std::function<bool(std::chrono::milliseconds)> sleep;
};

// The dispatcher task's body; ends when every sender is gone or the engine stops.
void run_action_dispatcher(engine::context::EngineContext context, action_queue::ActionReceiver actions);
// The same with its own clock, for tests.
void run_action_dispatcher(
    engine::context::EngineContext context,
    action_queue::ActionReceiver actions,
    DispatcherClock clock);

} // namespace rozuz_ovezoz::engine
