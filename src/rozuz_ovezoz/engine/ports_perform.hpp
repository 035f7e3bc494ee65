#pragma once

// What the dispatcher hands each kind's executor (`perform`, declared beside
// the kind and defined in its feature's `init_perform.cpp`): the engine
// context, to build the executor's ports from. Part of the composition root.
//
// Thread: the one dispatcher task.

#include <utility>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue
{

struct Performer
{
    engine::context::EngineContext& context;
};

// A sender that stopped waiting is no fault of the queue.
template <class Reply, class T>
void answer(Reply& reply, T value)
{
    (void)reply.send(std::move(value));
}

// Every kind comes with its executor, declared beside it in its kinds header
// and defined by its feature's init: the dispatcher performs each kind of its
// variant through this, so a kind without one stops the build, the message
// naming the kind.
template <class Kind>
void perform_kind(Performer& performer, Kind& action)
{
    static_assert(
        HasExecutor<Kind>,
        "an action kind without its executor: declare `void perform(Performer&, Kind&)` beside the kind "
        "and define it in its feature's init_perform.cpp");
    perform(performer, action);
}

} // namespace rozuz_ovezoz::action_queue
