// The belt and pocket step for the sequences. Part of the composition root, as
// the feature's other init files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/loadout/steps.hpp"

namespace rozuz_ovezoz::engine
{

void add_loadout_steps(const context::EngineContext& /*context*/, sequences::ports::FeatureSteps& steps)
{
    steps.belt_pocket = plugins::loadout::steps::belt_pocket;
}

} // namespace rozuz_ovezoz::engine
