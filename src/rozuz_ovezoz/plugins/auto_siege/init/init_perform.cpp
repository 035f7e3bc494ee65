// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_arena.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_citydef.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::kinds
{

namespace
{

action_queue::click_pause::ClickPause current_pause(action_queue::Performer& performer)
{
    return action_queue::click_pause::current(*performer.context.click_pause);
}

} // namespace

void perform(action_queue::Performer& performer, CitydefJoin& action)
{
    action_queue::answer(
        action.reply,
        plugins::auto_siege::executor_citydef::citydef_join(
            engine::citydef_ports(performer.context),
            action.bid_after_join));
}

// The burst watches the reply: a sender that stops waiting ends it.
void perform(action_queue::Performer& performer, CitydefBid& action)
{
    action_queue::answer(
        action.reply,
        plugins::auto_siege::executor_citydef::citydef_bid(
            engine::citydef_ports(performer.context),
            action,
            current_pause(performer)));
}

void perform(action_queue::Performer& performer, ArenaAccept& action)
{
    action_queue::answer(
        action.reply,
        plugins::auto_siege::executor_arena::arena_accept(engine::arena_ports(performer.context), action.criteria));
}

void perform(action_queue::Performer& performer, FortAccept& action)
{
    action_queue::answer(
        action.reply,
        plugins::auto_siege::executor_fort::fort_accept(engine::fort_ports(performer.context), action.wins_limit));
}

void perform(action_queue::Performer& performer, FortAttack& action)
{
    action_queue::answer(
        action.reply,
        plugins::auto_siege::executor_fort::fort_attack(
            engine::fort_ports(performer.context),
            action.wins_limit,
            current_pause(performer)));
}

void perform(action_queue::Performer& performer, FortStatue& action)
{
    action_queue::answer(
        action.reply,
        plugins::auto_siege::executor_fort::fort_statue(
            engine::fort_ports(performer.context),
            action.refresh_after,
            current_pause(performer)));
}

} // namespace rozuz_ovezoz::plugins::auto_siege::kinds
