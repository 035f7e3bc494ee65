// The consumable set step for the sequences. Part of the composition root, as
// the feature's other init files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/player_actions/steps.hpp"

namespace rozuz_ovezoz::engine
{

void add_player_action_steps(const context::EngineContext& /*context*/, sequences::ports::FeatureSteps& steps)
{
    steps.use_set = plugins::player_actions::steps::use_set;
}

} // namespace rozuz_ovezoz::engine
