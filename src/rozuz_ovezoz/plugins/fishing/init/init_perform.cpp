// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, FishEnsureGear& action)
{
    answer(
        action.reply,
        plugins::gathering::executor::fish_ensure_gear(executor_ports::gathering_ports(performer.context), action));
}

void perform(Performer& performer, UseBait& action)
{
    answer(
        action.reply,
        plugins::fishing::executor::use_bait(executor_ports::bait_ports(performer.context), action.kind));
}

} // namespace rozuz_ovezoz::action_queue
