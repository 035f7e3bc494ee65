#pragma once

// The idle check's ports, built from the engine context, and its context
// forms for the callers that still hold a context. Part of the composition
// root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <functional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine
{

[[nodiscard]] rozuz_ovezoz::watches::idle::IdlePorts idle_ports(const context::EngineContext& context);

// Whether craft, fishing or the mine driver is in the middle of something at
// the moment of the call.
[[nodiscard]] std::function<bool()> automation_busy(const context::EngineContext& context);

// Whether the movement driver is mid-walk at the moment of the call.
[[nodiscard]] std::function<bool()> movement_busy(const context::EngineContext& context);

// Whether the movement's map cooldown runs at the moment of the call.
[[nodiscard]] std::function<bool()> map_cooldown_running(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::watches::idle
{

[[nodiscard]] bool automation_is_busy(const engine::context::EngineContext& context);
[[nodiscard]] bool is_character_idle(const engine::context::EngineContext& context);
[[nodiscard]] std::string busy_text_battle(
    const engine::context::EngineContext& context,
    std::string_view action_label);
[[nodiscard]] std::string busy_text_cooldown(
    const engine::context::EngineContext& context,
    std::string_view action_label);

} // namespace rozuz_ovezoz::watches::idle
