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

namespace rozuz_ovezoz::plugins::fishing::kinds
{

void perform(action_queue::Performer& performer, FishEnsureGear& action)
{
    action_queue::answer(
        action.reply,
        plugins::gathering::executor::fish_ensure_gear(engine::gathering_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, UseBait& action)
{
    action_queue::answer(
        action.reply,
        plugins::fishing::executor::use_bait(engine::bait_ports(performer.context), action.kind));
}

} // namespace rozuz_ovezoz::plugins::fishing::kinds
