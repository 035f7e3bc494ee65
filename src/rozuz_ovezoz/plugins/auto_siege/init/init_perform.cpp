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

namespace rozuz_ovezoz::action_queue
{

namespace
{

click_pause::ClickPause current_pause(Performer& performer)
{
    return click_pause::current(*performer.context.click_pause);
}

} // namespace

void perform(Performer& performer, CitydefJoin& action)
{
    answer(
        action.reply,
        plugins::auto_siege::executor_citydef::citydef_join(
            executor_ports::citydef_ports(performer.context),
            action.bid_after_join));
}

// The burst watches the reply: a sender that stops waiting ends it.
void perform(Performer& performer, CitydefBid& action)
{
    answer(
        action.reply,
        plugins::auto_siege::executor_citydef::citydef_bid(
            executor_ports::citydef_ports(performer.context),
            action,
            current_pause(performer)));
}

void perform(Performer& performer, ArenaAccept& action)
{
    answer(
        action.reply,
        plugins::auto_siege::executor_arena::arena_accept(
            executor_ports::arena_ports(performer.context),
            action.criteria));
}

void perform(Performer& performer, FortAccept& action)
{
    answer(
        action.reply,
        plugins::auto_siege::executor_fort::fort_accept(
            executor_ports::fort_ports(performer.context),
            action.wins_limit));
}

void perform(Performer& performer, FortAttack& action)
{
    answer(
        action.reply,
        plugins::auto_siege::executor_fort::fort_attack(
            executor_ports::fort_ports(performer.context),
            action.wins_limit,
            current_pause(performer)));
}

void perform(Performer& performer, FortStatue& action)
{
    answer(
        action.reply,
        plugins::auto_siege::executor_fort::fort_statue(
            executor_ports::fort_ports(performer.context),
            action.refresh_after,
            current_pause(performer)));
}

} // namespace rozuz_ovezoz::action_queue
