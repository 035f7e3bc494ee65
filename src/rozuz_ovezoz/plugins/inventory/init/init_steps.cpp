// The complect step for the sequences. Part of the composition root, as the
// feature's other init files are.
//
// Thread: any.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/inventory/steps.hpp"

namespace rozuz_ovezoz::engine
{

void add_inventory_steps(const context::EngineContext& /*context*/, sequences::ports::FeatureSteps& steps)
{
    steps.equip_complect = plugins::inventory::steps::equip_complect;
}

} // namespace rozuz_ovezoz::engine
