#pragma once

// The ports of the settings services (the activation, the push and
// publish, the features' own edits, the treasury sets' relabelling), built
// from the engine context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/feature_edits.hpp"
#include "rozuz_ovezoz/settings/treasury_sets.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The push runs the driver sync over a copy of the context.
[[nodiscard]] settings::activation::PublishPorts publish_ports(const context::EngineContext& context);

// The watch resets and the store loads run over copies of the context.
[[nodiscard]] settings::activation::ActivationPorts activation_ports(const context::EngineContext& context);

[[nodiscard]] settings::treasury_sets::TreasurySetsPorts treasury_sets_ports(const context::EngineContext& context);

// The treasury page callback in the context's registry, over ports that leave
// the registry out (the registry holds them).
void register_treasury_sets(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports
