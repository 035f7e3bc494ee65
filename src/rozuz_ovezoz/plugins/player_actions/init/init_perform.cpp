// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor_sets.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, UseConsumableSet& action)
{
    answer(
        action.reply,
        plugins::player_actions::executor_sets::use_consumable_set(
            executor_ports::consumable_ports(performer.context),
            action.items,
            action.reload_after));
}

void perform(Performer& performer, PlayerAction& action)
{
    if (action.mode == 2)
    {
        answer(
            action.reply,
            PlayerActionOutcome{PlayerFailed{std::string(plugins::player_actions::executor::NOT_IN_BUILD_TEXT)}});
        return;
    }
    answer(
        action.reply,
        plugins::player_actions::executor::run_player_action(executor_ports::player_ports(performer.context), action));
}

void perform(Performer& performer, MapAttack& action)
{
    answer(
        action.reply,
        plugins::player_actions::executor::map_attack(executor_ports::player_ports(performer.context), action.nick));
}

void perform(Performer& performer, DoctorHeal& action)
{
    answer(
        action.reply,
        plugins::player_actions::executor::run_doctor_heal(executor_ports::player_ports(performer.context), action));
}

void perform(Performer& performer, DoctorTurbo& action)
{
    answer(
        action.reply,
        plugins::player_actions::executor::run_doctor_turbo(executor_ports::player_ports(performer.context), action));
}

} // namespace rozuz_ovezoz::action_queue
