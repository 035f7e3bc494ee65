#pragma once

// The dispatcher task of the action queue. Apart from the queue's types, since
// it takes the engine context, which holds the queue's sending end.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue
{

// The dispatcher task's body; ends when every sender is gone.
void run_action_dispatcher(engine::context::EngineContext context, ActionReceiver actions);

} // namespace rozuz_ovezoz::action_queue
