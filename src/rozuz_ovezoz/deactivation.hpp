#pragma once

// Deactivation takes the engine back to no active character: the drivers that
// work for the outgoing character are told to stop, what the engine holds in
// memory for it is emptied and announced, and the global settings alone are
// pushed and published. Nothing is written: the character's files stay as
// they are for its next activation, and the game session is left alone apart
// from the session page.
//
// Each step takes the one lock it needs and releases it before the next, and
// emits after release, so no step holds two of these locks at once.
//
// Thread: the main thread (a synchronous command); returns without waiting
// for the drivers to act on their messages.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::deactivation
{

// Labels a failed send on a driver channel.
inline constexpr std::string_view SEND_LABEL = "deactivate_player";

inline constexpr std::string_view CRAFT_STATE_EVENT = "craft:state";
inline constexpr std::string_view FISHING_STATE_EVENT = "fishing:state";

void deactivate_player(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::deactivation
