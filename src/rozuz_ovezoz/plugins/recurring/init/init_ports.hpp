#pragma once

// The ports of the recurring series, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <functional>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/recurring/records/recurring.hpp"

namespace rozuz_ovezoz::plugins::recurring::init_ports
{

// A recurring series' view: the character's settings and their push, the
// sequence runner, the player card lookup and the own nick, over copies of
// the context's handles.
[[nodiscard]] plugins::recurring::RecurringPorts recurring_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::recurring::init_ports
