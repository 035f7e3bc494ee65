// The Mage Tower step for the sequences. Part of the composition root, as the
// feature's other init files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/castle/steps.hpp"

namespace rozuz_ovezoz::engine
{

void add_castle_steps(const context::EngineContext& /*context*/, sequences::ports::FeatureSteps& steps)
{
    steps.castle_buff = plugins::castle::steps::castle_buff;
}

} // namespace rozuz_ovezoz::engine
