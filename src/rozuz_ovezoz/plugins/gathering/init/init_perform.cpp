// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, AutoDigg& action)
{
    answer(
        action.reply,
        plugins::gathering::executor::auto_dig(executor_ports::gathering_ports(performer.context), action));
}

void perform(Performer& performer, AutoDigRedress& action)
{
    answer(
        action.reply,
        plugins::gathering::executor::auto_dig_redress(executor_ports::gathering_ports(performer.context), action));
}

void perform(Performer& performer, BareDig& action)
{
    answer(
        action.reply,
        plugins::gathering::executor::bare_dig(executor_ports::gathering_ports(performer.context), action));
}

void perform(Performer& performer, DigProbe& action)
{
    answer(action.reply, plugins::gathering::executor::dig_probe(executor_ports::gathering_ports(performer.context)));
}

} // namespace rozuz_ovezoz::action_queue
