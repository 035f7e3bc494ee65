#pragma once

// The slot machine series' ports, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"

namespace rozuz_ovezoz::plugins::slot_machine::init_ports
{

// The feature's record, the sink, the page on screen, the character's
// settings, the action queue and the runtime's stop, the chat hooks, the
// notices and the page's reload on the runtime's tasks.
[[nodiscard]] plugins::slot_machine::SlotSeriesPorts slot_series_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::slot_machine::init_ports
