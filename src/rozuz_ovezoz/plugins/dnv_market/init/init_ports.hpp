#pragma once

// The DNV market scheduler's ports, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/scheduler.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::init_ports
{

// The deferred record and the runtime's stop.
[[nodiscard]] plugins::dnv_market::SchedulerPorts dnv_market_scheduler_ports(
    const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::dnv_market::init_ports
