// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::fair_quests::kinds
{

void perform(action_queue::Performer& performer, FairQuestMenu& action)
{
    action_queue::answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_menu(engine::fair_quests_ports(performer.context)));
}

void perform(action_queue::Performer& performer, FairQuestAct& action)
{
    action_queue::answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_act(
            engine::fair_quests_ports(performer.context),
            action.qid,
            action.hand_in));
}

void perform(action_queue::Performer& performer, FairQuestRecheck& action)
{
    action_queue::answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_recheck(engine::fair_quests_ports(performer.context), action.qids));
}

void perform(action_queue::Performer& performer, FairQuestItems& action)
{
    action_queue::answer(
        action.reply,
        plugins::fair_quests::executor::fair_quest_items(engine::fair_quests_ports(performer.context), action.names));
}

void perform(action_queue::Performer& performer, FairShopBuy& action)
{
    action_queue::answer(
        action.reply,
        plugins::fair_quests::executor::fair_shop_buy(
            engine::fair_quests_ports(performer.context),
            action.item,
            action.portions,
            action.cat_id));
}

} // namespace rozuz_ovezoz::plugins::fair_quests::kinds
