#pragma once

// The auto-siege's steps for the sequences, built from the engine context.
// Part of the composition root.
//
// Thread: any; the steps hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/sequences/ports.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::init_ports
{

// The announcement wait, over the chat's last siege announcement, and the
// city defence join.
[[nodiscard]] rozuz_ovezoz::sequences::ports::FeatureSteps siege_steps(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::auto_siege::init_ports
