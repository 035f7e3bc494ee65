#pragma once

// The ports of the services that take only what they use, built from the
// engine context. Part of the composition root with `engine/engine` and
// `plugins/`: only these see the whole context and hand each service its own
// narrow part of it.
//
// Thread: any; a port's functions read the records they were built over, one
// slot at a time, and hold copies of the handles they need.

#include "rozuz_ovezoz/deferred.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/journal.hpp"
#include "rozuz_ovezoz/server_clock.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The drain checks over the context's session record, modifiers, movement,
// craft, fishing and mine records.
[[nodiscard]] deferred::DrainChecks drain_checks(const context::EngineContext& context);

[[nodiscard]] deferred::DrainerPorts drainer_ports(const context::EngineContext& context);

[[nodiscard]] server_clock::ReanchorPorts reanchor_ports(const context::EngineContext& context);

// The character record stores' view: the data folder, the session jar's
// "VazidOdez" value, the storage health reporter and the sink.
[[nodiscard]] journal::RecordPorts record_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports
