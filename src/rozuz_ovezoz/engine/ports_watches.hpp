#pragma once

// The ports of the engine's own watches and schedulers (the frame watchdog,
// the DNV market scheduler, the tiredness refresh, the upstream probe …),
// built from the engine context. Part of the composition root.
//
// Thread: any; the ports hold copies of the handles they need.

#include "rozuz_ovezoz/dnv_market_scheduler.hpp"
#include "rozuz_ovezoz/elixir_watch.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/frame_watchdog.hpp"
#include "rozuz_ovezoz/tiredness.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The watchdog over the running engine: the keep-alive setting, the last
// activity stamp, the drivers' states, the main page probe through the local
// proxy, the frame reload, the session swap and the stop.
[[nodiscard]] frame_watchdog::WatchdogPorts frame_watchdog_ports(const context::EngineContext& context);

// The DNV market scheduler's: the deferred record and the runtime's stop.
[[nodiscard]] plugins::dnv_market::SchedulerPorts dnv_market_scheduler_ports(const context::EngineContext& context);

// The restore-elixir watch's: the settings push's fields, the action queue,
// the runtime's tasks and its stop.
[[nodiscard]] elixir_watch::WatchPorts elixir_watch_ports(const context::EngineContext& context);

// The tiredness refresh's: the action queue and the runtime's stop.
[[nodiscard]] tiredness::TirednessPorts tiredness_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports
