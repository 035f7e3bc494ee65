// The walk and building steps for the sequences; the walks over the context's
// movement record. Part of the composition root, as the feature's other init
// files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/movement/steps.hpp"
#include "rozuz_ovezoz/plugins/movement/walk.hpp"

namespace rozuz_ovezoz::engine
{

void add_movement_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps)
{
    steps.walk = [movement = context.movement](
                     sequences::waits::RunContext& run,
                     const ruzad_ived::plugins::movement::route::TravelTarget& dest) {
        return plugins::movement::walk::run_walk_step(run, dest, *movement);
    };
    steps.enter_building = plugins::movement::steps::enter_building;
    steps.leave_building = plugins::movement::steps::leave_building;
}

} // namespace rozuz_ovezoz::engine
