// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include <utility>

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::battle::kinds
{

namespace
{

// A battle action that succeeded answers no value, except the end submit.
ruzad_ived::plugins::battle::ActionOutcomeResult battle_outcome(action_queue::ActionResult result)
{
    // `result` is taken by value, so its error text can be moved out. On success an empty value is
    // built, whatever the executor returned.
    if (!result)
    {
        return std::unexpected(std::move(result.error()));
    }
    return ruzad_ived::plugins::battle::ActionValue{};
}

// A template because the two claim kinds are separate types that merely share the fields `vcode`,
// `gr` and `reply`. Only `kind` tells the executor which claim to make.
template <class Claim>
void claim_timeout(action_queue::Performer& performer, Claim& action, plugins::battle::executor::ClaimKind kind)
{
    action_queue::answer(
        action.reply,
        battle_outcome(plugins::battle::executor::claim_fight_timeout(
            engine::battle_ports(performer.context),
            action.vcode,
            action.gr,
            kind)));
}

} // namespace

void perform(action_queue::Performer& performer, BattleTurn& action)
{
    // The closing `false` marks a normal turn; the give-up below calls the same executor with
    // `true`. The ports are built anew for this call and partly refer to the performer's context,
    // so they must not outlive it.
    action_queue::answer(
        action.reply,
        battle_outcome(plugins::battle::executor::submit_battle_turn(
            engine::battle_ports(performer.context),
            action.form,
            action.inu,
            action.inb,
            action.ina,
            false)));
}

void perform(action_queue::Performer& performer, BattleGiveUp& action)
{
    // A give-up request has no hits, block or further actions to pass, so those three arguments
    // are blank.
    action_queue::answer(
        action.reply,
        battle_outcome(plugins::battle::executor::submit_battle_turn(
            engine::battle_ports(performer.context),
            action.form,
            "",
            "",
            "",
            true)));
}

void perform(action_queue::Performer& performer, EndBattle& action)
{
    // Does not go through `battle_outcome`, which would replace the end submit's outcome with an
    // empty value. The form is moved into the executor, so `action.form` must not be read
    // afterwards; `action.reply` stays usable.
    auto outcome = plugins::battle::executor::end_battle(
        engine::battle_ports(performer.context),
        std::move(action.form),
        action.code);
    if (!outcome)
    {
        action_queue::answer(
            action.reply,
            ruzad_ived::plugins::battle::ActionOutcomeResult(std::unexpected(outcome.error())));
        // The reply is one-shot, so the failure path must leave before the success answer below.
        return;
    }
    action_queue::answer(action.reply, ruzad_ived::plugins::battle::ActionOutcomeResult(*outcome));
}

void perform(action_queue::Performer& performer, ClaimTimeoutVictory& action)
{
    claim_timeout(performer, action, plugins::battle::executor::ClaimKind::Victory);
}

void perform(action_queue::Performer& performer, ClaimDraw& action)
{
    claim_timeout(performer, action, plugins::battle::executor::ClaimKind::Draw);
}

void perform(action_queue::Performer& performer, FinalizeBattle& action)
{
    // No value comes back from finalizing: the sender gets the empty success value or the
    // executor's error text.
    action_queue::answer(
        action.reply,
        battle_outcome(plugins::battle::executor::finalize_battle(
            engine::battle_ports(performer.context),
            action.vcode,
            action.st)));
}

void perform(action_queue::Performer& performer, Carve& action)
{
    action_queue::answer(
        action.reply,
        battle_outcome(plugins::battle::executor::carve(engine::battle_ports(performer.context), action.form)));
}

} // namespace rozuz_ovezoz::plugins::battle::kinds
