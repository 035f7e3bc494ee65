#pragma once

// The ports of the character's stores (the records, the gathering session and
// the craft stores) and of deactivation, built from the engine context. Part
// of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"

namespace rozuz_ovezoz::engine
{

// The character record stores' view: the data folder, the session jar's
// "VazidOdez" value (none without a data folder), the storage health
// reporter and the sink.
[[nodiscard]] rozuz_ovezoz::records::journal::RecordPorts record_ports(const context::EngineContext& context);

// The gathering and craft stores' loads: the session's jar, the storage
// health reporter and the sink.
[[nodiscard]] rozuz_ovezoz::session::character_stores::StorePorts store_ports(const context::EngineContext& context);

[[nodiscard]] watches::deactivation::DeactivationPorts deactivation_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

// The context form, for the callers that still hold a context.
namespace rozuz_ovezoz::watches::deactivation
{
void deactivate_player(const engine::context::EngineContext& context);
} // namespace rozuz_ovezoz::watches::deactivation
