// The bliss step for the sequences. Part of the composition root, as the
// feature's other init files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/bliss/steps.hpp"

namespace rozuz_ovezoz::engine
{

void add_bliss_steps(const context::EngineContext& /*context*/, sequences::ports::FeatureSteps& steps)
{
    steps.drink_bliss = plugins::bliss::steps::drink_bliss;
}

} // namespace rozuz_ovezoz::engine
