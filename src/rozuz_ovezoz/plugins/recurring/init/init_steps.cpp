// The recurring series step for the sequences. Part of the composition root, as
// the feature's other init files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/recurring/series.hpp"

namespace rozuz_ovezoz::engine
{

void add_recurring_steps(const context::EngineContext& /*context*/, sequences::ports::FeatureSteps& steps)
{
    steps.series_action = plugins::recurring::series::run_series_step;
}

} // namespace rozuz_ovezoz::engine
