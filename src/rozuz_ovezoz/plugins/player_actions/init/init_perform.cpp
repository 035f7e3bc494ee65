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

namespace rozuz_ovezoz::plugins::player_actions::kinds
{

// The set runs to its end before the reply goes out, because the executor's result is an argument
// of `answer`. A sender waiting on `reply` therefore waits for the whole inventory trip.
void perform(action_queue::Performer& performer, UseConsumableSet& action)
{
    action_queue::answer(
        action.reply,
        plugins::player_actions::executor_sets::use_consumable_set(
            engine::consumable_ports(performer.context),
            action.items,
            action.reload_after));
}

void perform(action_queue::Performer& performer, PlayerAction& action)
{
    // Mode 2 is settled before any ports are built, so nothing reaches the game. It still has to
    // be answered, as the sender waits for an outcome.
    if (action.mode == 2)
    {
        action_queue::answer(
            action.reply,
            PlayerActionOutcome{PlayerFailed{std::string(plugins::player_actions::executor::NOT_IN_BUILD_TEXT)}});
        // Without this return the action would also run and use the one-shot `reply` a second
        // time.
        return;
    }
    action_queue::answer(
        action.reply,
        plugins::player_actions::executor::run_player_action(engine::player_ports(performer.context), action));
}

// Only `nick` is passed on. `pnick` is not read here, so a sender that fills in `pnick` alone
// attacks nobody by it.
void perform(action_queue::Performer& performer, MapAttack& action)
{
    action_queue::answer(
        action.reply,
        plugins::player_actions::executor::map_attack(engine::player_ports(performer.context), action.nick));
}

// The whole action goes to the executor, which needs the price and trauma besides the nick;
// `reply` stays in the action and is answered here.
void perform(action_queue::Performer& performer, DoctorHeal& action)
{
    action_queue::answer(
        action.reply,
        plugins::player_actions::executor::run_doctor_heal(engine::player_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, DoctorTurbo& action)
{
    action_queue::answer(
        action.reply,
        plugins::player_actions::executor::run_doctor_turbo(engine::player_ports(performer.context), action));
}

} // namespace rozuz_ovezoz::plugins::player_actions::kinds
