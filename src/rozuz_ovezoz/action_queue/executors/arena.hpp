#pragma once

// The arena: accepts the first listed fight that fits the sender's
// criteria, and leaves the game frame showing what came back.
//
// Thread: the dispatcher's task.

#include <string_view>

#include "rozuz_ovezoz/action_queue/building_actions.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::arena
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::arena";
inline constexpr std::string_view ARENA_LABEL = "arena-accept";

[[nodiscard]] ArenaAcceptReply arena_accept(
    engine::context::EngineContext& context,
    ruzad_ived::page::ArenaAcceptLimits criteria);

} // namespace rozuz_ovezoz::action_queue::executors::arena
