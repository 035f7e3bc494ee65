// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"

namespace rozuz_ovezoz::plugins::bliss::kinds
{

void perform(action_queue::Performer& performer, UseBliss& action)
{
    action_queue::answer(
        action.reply,
        plugins::bliss::executor::drink_bliss(engine::consumable_ports(performer.context), action.choice));
}

void perform(action_queue::Performer& performer, BlissDrink& action)
{
    action_queue::answer(
        action.reply,
        plugins::bliss::executor::run_bliss_drink(engine::consumable_ports(performer.context)));
}

} // namespace rozuz_ovezoz::plugins::bliss::kinds
