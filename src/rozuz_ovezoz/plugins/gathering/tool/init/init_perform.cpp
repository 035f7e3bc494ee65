// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool::kinds
{

void perform(action_queue::Performer& performer, EquipTool& action)
{
    action_queue::answer(
        action.reply,
        plugins::gathering::tool::executor::run_equip_tool(
            engine::tool_equip_ports(performer.context),
            action.names,
            action.profession));
}

} // namespace rozuz_ovezoz::plugins::gathering::tool::kinds
