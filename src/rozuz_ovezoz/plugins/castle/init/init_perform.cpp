// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/engine/ports_requests.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::castle::kinds
{

void perform(action_queue::Performer& performer, CastleBuff& action)
{
    action_queue::answer(
        action.reply,
        plugins::castle::executor::castle_buff(
            action_queue::util::game_ports(performer.context),
            action.effects,
            action.mtower_vcode));
}

} // namespace rozuz_ovezoz::plugins::castle::kinds
