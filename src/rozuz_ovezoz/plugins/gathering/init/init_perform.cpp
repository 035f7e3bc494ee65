// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::gathering::kinds
{

void perform(action_queue::Performer& performer, AutoDigg& action)
{
    action_queue::answer(
        action.reply,
        plugins::gathering::executor::auto_dig(engine::gathering_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, AutoDigRedress& action)
{
    action_queue::answer(
        action.reply,
        plugins::gathering::executor::auto_dig_redress(engine::gathering_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, BareDig& action)
{
    action_queue::answer(
        action.reply,
        plugins::gathering::executor::bare_dig(engine::gathering_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, DigProbe& action)
{
    action_queue::answer(
        action.reply,
        plugins::gathering::executor::dig_probe(engine::gathering_ports(performer.context)));
}

} // namespace rozuz_ovezoz::plugins::gathering::kinds
