// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/engine/ports_requests.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::slot_machine::kinds
{

void perform(action_queue::Performer& performer, SlotSpin& action)
{
    action_queue::answer(
        action.reply,
        plugins::slot_machine::executor::slot_spin(
            action_queue::util::game_ports(performer.context),
            action.vcode,
            action.paid));
}

} // namespace rozuz_ovezoz::plugins::slot_machine::kinds
