#pragma once

// The arena: accepts the first listed fight that fits the sender's
// criteria, and leaves the game frame showing what came back.
//
// Thread: the dispatcher's task.

#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::executor_arena
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::arena";
inline constexpr std::string_view ARENA_LABEL = "arena-accept";

// What an accept touches: the idle check, the map cooldown, the game's
// requests, the frame's replay and the frame reload's sink.
struct ArenaPorts
{
    std::function<bool()> character_idle;
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    action_queue::util::GamePorts game;
    // Keeps an engine-fetched main page for the frame's next replay load.
    std::function<void(std::string_view body)> keep_for_replay;
    events::event_sink::SharedEventSink sink;
};

[[nodiscard]] kinds::ArenaAcceptReply arena_accept(
    const ArenaPorts& ports,
    ruzad_ived::page::ArenaAcceptLimits criteria);

} // namespace rozuz_ovezoz::plugins::auto_siege::executor_arena
