#pragma once

// A command that acts through the action queue: the action built around a
// fresh reply is queued, and the command waits for its answer until the
// engine stops.
//
// Thread: the command's own thread; the dispatcher answers from its task.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/action_queue/submit.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace keldmark_lib::commands::queued
{

// The answer of the action that `build(reply)` makes, or a text starting with
// `label`: the queue refused it, or the dispatcher dropped its reply.
template <class Outcome, class Build>
std::expected<Outcome, std::string> queue_and_wait(
    rozuz_ovezoz::engine::context::EngineContext& context,
    std::string_view label,
    Build build)
{
    return rozuz_ovezoz::action_queue::submit_action<Outcome>(
        *context.action_queue,
        rozuz_ovezoz::engine::context::stop_token_of(context),
        label,
        std::move(build));
}

} // namespace keldmark_lib::commands::queued
