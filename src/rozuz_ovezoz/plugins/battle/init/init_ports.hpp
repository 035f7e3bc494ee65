#pragma once

// The ports of the battle driver's actions, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <functional>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/battle/actions.hpp"

namespace rozuz_ovezoz::plugins::battle::init_ports
{

// The battle driver's action builder and timed tasks: the battle record, the
// action queue, the runtime's tasks, the session's client for the fight log
// and the server clock.
[[nodiscard]] plugins::battle::actions::BattlePorts battle_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::battle::init_ports
