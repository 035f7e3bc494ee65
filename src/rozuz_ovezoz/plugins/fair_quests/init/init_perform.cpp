// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, FairQuestMenu& action)
{
    answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_menu(executor_ports::fair_quests_ports(performer.context)));
}

void perform(Performer& performer, FairQuestAct& action)
{
    answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_act(
            executor_ports::fair_quests_ports(performer.context),
            action.qid,
            action.hand_in));
}

void perform(Performer& performer, FairQuestRecheck& action)
{
    answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_recheck(
            executor_ports::fair_quests_ports(performer.context),
            action.qids));
}

void perform(Performer& performer, FairQuestItems& action)
{
    answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_items(
            executor_ports::fair_quests_ports(performer.context),
            action.names));
}

void perform(Performer& performer, FairShopBuy& action)
{
    answer(
        action.reply,
        plugins::fair_quests::executor::fair_shop_buy(
            executor_ports::fair_quests_ports(performer.context),
            action.item,
            action.portions,
            action.cat_id));
}

} // namespace rozuz_ovezoz::action_queue
