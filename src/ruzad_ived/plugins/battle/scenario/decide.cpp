/*
 * Chooses the next battle phase, and at most one command, from the current phase, the parsed page
 * and the active group's settings. decide_battle_step handles the cases that override everything
 * else, then passes a running fight to decide_in_fight and an ended or waiting one to
 * decide_settled. The checks run in priority order and the first match returns, so moving one
 * changes behaviour. Nothing is sent or stored here: waiting is expressed as a phase, sometimes
 * with a scheduled event, and memory of earlier steps arrives through the input.
 */
#include <algorithm>
#include <limits>

#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

namespace ruzad_ived::plugins::battle::scenario
{

namespace
{

namespace bp = page::parser;
using config::BattleGroup;
using config::FirstStepCount;
using config::FirstStepMode;
using SettleVariant = bp::SettleKind::Variant;

// Seconds from empty to full, used by regen_wait when the real times are missing or zero.
constexpr std::uint32_t DEFAULT_FULL_HP_SECS = 2000;
constexpr std::uint32_t DEFAULT_FULL_MP_SECS = 9000;
constexpr std::uint8_t BLOODY_TRAUMA = 80;
constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

Decision only(BattlePhase phase)
{
    return Decision{std::move(phase), {}};
}

// The command is moved in with push_back because an initializer list would copy it.
Decision with(BattlePhase phase, BattleCommand command)
{
    Decision out{std::move(phase), {}};
    out.commands.push_back(std::move(command));
    return out;
}

// The code is compared only for the `other` variant; for the rest, the variant alone identifies
// the kind.
bool same_kind(const bp::SettleKind& a, const bp::SettleKind& b)
{
    return a.variant == b.variant && (a.variant != SettleVariant::other || a.code == b.code);
}

// Rule 2: the end page was acted on before, unless the game rotated the
// finalize token since.
bool already_settled(const bp::Settled& page, const SettledFight& settled)
{
    // Without a recorded fight id and kind there is nothing to compare, so the page counts as new.
    if (!settled.fight_id || *settled.fight_id != page.fight_id || !settled.kind ||
        !same_kind(*settled.kind, page.kind))
    {
        return false;
    }
    if (page.kind.variant != SettleVariant::finalize)
    {
        return true;
    }
    // If either token is missing, the page counts as settled. Only two tokens that are both known
    // and differ let the finalize step run again.
    return !page.finalize || !settled.finalize_vcode || *settled.finalize_vcode == page.finalize->vcode;
}

// Works for each page type in the variant, so a new type must also have a `carve` member. The
// explicit reference return type avoids a copy and keeps the result tied to the page.
const std::optional<bp::CarveOffer>& carve_of(const bp::BattlePage& page)
{
    return std::visit([](const auto& p) -> const std::optional<bp::CarveOffer>& { return p.carve; }, page);
}

// Combines the first-step pause and the start delay into the one that ends later. A timer counts
// only if its setting is still on and non-zero, so switching the option off ends the pause even
// while time remains.
std::optional<PendingPause> pending_pause(const BattleGroup& group, const DecisionInput& input)
{
    std::optional<PendingPause> first_step;
    const auto& fs = group.stop.first_step;
    if (input.pause_remaining_ms && fs.on && fs.mode == FirstStepMode::Pause && fs.pause_min != 0)
    {
        first_step = PendingPause{
            input.pause_remaining_ms,
            fs.count == FirstStepCount::Turn ? PauseSource::FirstStep : PauseSource::FirstDamage};
    }
    std::optional<PendingPause> start;
    const auto& sd = group.stop.start_delay;
    if (input.start_remaining_ms && sd.on && sd.delay_min != 0)
    {
        start = PendingPause{input.start_remaining_ms, PauseSource::StartDelay};
    }
    if (first_step && start)
    {
        // With 5000 ms left on the start delay and 3000 on the first-step pause, the start delay
        // is reported. It also wins a tie.
        return *start->remaining_ms >= *first_step->remaining_ms ? start : first_step;
    }
    return start ? start : first_step;
}

// Picks the phase for pages that offer nothing to do. Stopped and Halted are kept, so a waiting
// page cannot wipe out the reason for the stop.
BattlePhase held_phase(const BattlePhase& phase, const std::optional<PendingPause>& pause)
{
    if (std::holds_alternative<phase::Stopped>(phase) || std::holds_alternative<phase::Halted>(phase))
    {
        return phase;
    }
    if (pause)
    {
        return phase::PausedAfterFirstStep{pause->remaining_ms, pause->source};
    }
    return phase::Idle{};
}

// Compares by multiplying in 64 bits, which avoids both rounding and overflow. The test is strict:
// at 30 percent of 100, a value of 29 is below and 30 is not. A maximum of 0 is never below.
bool below(std::uint32_t value, std::uint32_t max, std::uint8_t percent)
{
    return max != 0 && static_cast<std::uint64_t>(value) * 100 < static_cast<std::uint64_t>(max) * percent;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    // Checks by division before multiplying, since an overflowed product could no longer be
    // recognised. The test for zero protects that division.
    if (a != 0 && b > U64_MAX / a)
    {
        return U64_MAX;
    }
    return a * b;
}

// Milliseconds until `value` of `max` regenerates to `percent`, at `full_secs`
// from empty to full.
std::uint32_t regen_ms(std::uint32_t value, std::uint32_t max, std::uint8_t percent, std::uint32_t full_secs)
{
    if (percent == 0 || max == 0)
    {
        return 0;
    }
    // Adding 99 rounds the target up, so the wait does not end just short of the percentage. With
    // a maximum of 150 and 33 percent, 49.5 becomes 50.
    const std::uint64_t target = (static_cast<std::uint64_t>(max) * percent + 99) / 100;
    if (target <= value)
    {
        return 0;
    }
    // Example: 50 of 100 at 80 percent with 2000 seconds to full. The target is 80, 30 points are
    // missing, 30 * 2000 / 100 = 600 seconds, and the result is 600000 ms. A remainder adds one
    // second.
    const std::uint64_t product = saturating_mul(target - value, full_secs);
    const std::uint64_t secs = product / max + (product % max != 0 ? 1 : 0);
    // The limit is tested before the multiplication, so a very long wait becomes the largest
    // 32-bit value and does not wrap to a short one.
    return secs <= U32_MAX / 1000 ? static_cast<std::uint32_t>(secs * 1000) : U32_MAX;
}

struct RegenWait
{
    bool needed = false;
    std::uint32_t ms = 0;
};

// Works out whether HP or MP is under its wait level and how long the slower one needs. Without
// own stats on the page it reports that no wait is needed.
RegenWait regen_wait(const bp::Settled& page, const DecisionInput& input)
{
    if (!page.own)
    {
        return {};
    }
    const bp::Combatant& own = *page.own;
    // Zero is treated like a missing time, because a full time of zero would make the computed
    // wait zero.
    const auto full = [](std::optional<std::uint32_t> secs, std::uint32_t fallback) {
        return secs && *secs != 0 ? *secs : fallback;
    };
    const std::uint32_t full_hp =
        full(input.vitals ? std::optional(input.vitals->int_hp) : std::nullopt, DEFAULT_FULL_HP_SECS);
    const std::uint32_t full_mp =
        full(input.vitals ? std::optional(input.vitals->int_mp) : std::nullopt, DEFAULT_FULL_MP_SECS);
    const bool hp_low = input.hp_wait != 0 && below(own.hp, own.hp_max, input.hp_wait);
    const bool mp_low = input.mp_wait != 0 && below(own.mp, own.mp_max, input.mp_wait);
    const std::uint32_t hp_ms = regen_ms(own.hp, own.hp_max, input.hp_wait, full_hp);
    const std::uint32_t mp_ms = regen_ms(own.mp, own.mp_max, input.mp_wait, full_mp);
    // Both values recover during the same wait, so the longer time covers both: 600000 ms for HP
    // and 900000 for MP give 900000.
    return RegenWait{hp_low || mp_low, std::max(hp_ms, mp_ms)};
}

// The finish delay still to wait; 0 when none is pending.
std::uint32_t finish_delay_left(const BattleGroup& group, const DecisionInput& input)
{
    const auto& fd = group.stop.finish_delay;
    if (!fd.on || fd.delay_min == 0)
    {
        return 0;
    }
    // Minutes to milliseconds. Even 65535 minutes gives 3932100000, which still fits in 32 bits.
    const std::uint32_t delay = static_cast<std::uint32_t>(fd.delay_min) * 60000;
    if (!input.end_screen_ms)
    {
        return delay;
    }
    // Comparing first keeps the unsigned subtraction from wrapping. A delay of 2 minutes with
    // 45000 ms already elapsed leaves 75000 ms.
    return *input.end_screen_ms >= delay ? 0 : delay - *input.end_screen_ms;
}

// Handles pages without an active turn. `pause` affects only the waiting variants, while the
// finish delay affects only the two variants that end a fight.
Decision decide_settled(
    const BattlePhase& current,
    const bp::Settled& page,
    const BattleGroup& group,
    const std::optional<PendingPause>& pause,
    const DecisionInput& input)
{
    const std::uint32_t finish_left = finish_delay_left(group, input);
    switch (page.kind.variant)
    {
        case SettleVariant::finished:
        {
            // A page without an end form, or with a captcha code on it, produces no command.
            if (!page.end || page.end->captcha_code)
            {
                return only(phase::Idle{});
            }
            // Tested before any waiting, so with this option on no resume event is scheduled and
            // the end page is held.
            if (group.stop.never)
            {
                return only(phase::HoldingEndBattle{});
            }
            const RegenWait regen = regen_wait(page, input);
            if (regen.needed || finish_left != 0)
            {
                const std::uint32_t r = regen.needed ? regen.ms : 0;
                const std::uint32_t wait = std::max(finish_left, r);
                // The two waits overlap, so the longer one is used and also names the phase. With
                // 60000 ms of delay and 600000 ms of recovery, the phase is WaitingRegen with
                // 600000. A tie is shown as the finish delay.
                BattlePhase next = finish_left < r ? BattlePhase(phase::WaitingRegen{wait})
                                                   : BattlePhase(phase::WaitingFinishDelay{wait});
                // The page is read-only here, so the event gets its own clone of the end form to
                // act on when the wait is over.
                return with(
                    std::move(next),
                    command::ScheduleEvent{
                        event::Resume{
                            SettleEnd{ruzad_ived::plugins::battle::page::parser_ops::clone_end_form(*page.end)}},
                        wait});
            }
            return with(
                phase::EndingBattle{page.end->vcode},
                command::EndBattle{ruzad_ived::plugins::battle::page::parser_ops::clone_end_form(*page.end)});
        }
        case SettleVariant::waiting_or_timeout:
            // Claiming the win is tested first, so it takes precedence when the draw option is on
            // too. Both lead to the same phase and differ only in the command.
            if (page.timeout && group.stop.timeout)
            {
                return with(
                    phase::ClaimingTimeout{page.timeout->vcode},
                    command::ClaimTimeoutVictory{page.timeout->vcode, page.timeout->gr});
            }
            if (page.timeout && group.stop.draw)
            {
                return with(
                    phase::ClaimingTimeout{page.timeout->vcode},
                    command::ClaimDraw{page.timeout->vcode, page.timeout->gr});
            }
            return only(held_phase(current, pause));
        case SettleVariant::waiting_end:
            return only(held_phase(current, pause));
        case SettleVariant::finalize:
            if (!page.finalize)
            {
                return only(phase::Idle{});
            }
            if (group.stop.never)
            {
                return only(phase::HoldingEndBattle{});
            }
            // Unlike the finished case, only the finish delay is waited for here; HP and MP levels
            // play no part.
            if (finish_left != 0)
            {
                return with(
                    phase::WaitingFinishDelay{finish_left},
                    command::ScheduleEvent{event::Resume{SettleFinalize{*page.finalize}}, finish_left});
            }
            return with(
                phase::Finalizing{page.finalize->vcode},
                command::Finalize{page.finalize->vcode, page.finalize->st});
        case SettleVariant::other:
            break;
    }
    return only(phase::Idle{});
}

bool has_player(const std::vector<bp::GroupMember>& members)
{
    return std::ranges::any_of(members, [](const bp::GroupMember& m) { return m.kind == 1; });
}

// Returns the first stop condition that applies, so the order decides which reason is reported
// when several hold at once. An empty result means the fight may go on.
std::optional<StopReason> stop_reason(const FightInputs& in)
{
    const auto& stop = in.group.stop;
    const bp::InProgress& page = in.page;
    if (stop.instant)
    {
        return stop::Instant{};
    }
    if (stop.first_step.on && stop.first_step.mode == FirstStepMode::Stop)
    {
        // Counting by turns is also the fallback when the page gives no damage figure. Then one
        // automatic turn is enough to stop. When damage is known and counted, a value of 0 lets
        // the fight continue.
        if (stop.first_step.count == FirstStepCount::Turn || !page.damage_dealt)
        {
            if (in.auto_turns != 0)
            {
                return stop::AfterFirstStep{};
            }
        }
        else if (*page.damage_dealt != 0)
        {
            return stop::AfterDamage{};
        }
    }
    // Needs a member of kind 1 on both sides, so a group of players against other opponents does
    // not count.
    const bool pvp_fight = has_player(page.own_group) && has_player(page.enemy_group);
    if (stop.bloody && page.trauma >= BLOODY_TRAUMA && pvp_fight)
    {
        return stop::BloodyAttack{page.trauma};
    }
    if (stop.pvp && pvp_fight)
    {
        return stop::PvpAttack{};
    }
    if (stop.hp_below.on && below(page.own.hp, page.own.hp_max, stop.hp_below.percent))
    {
        return stop::HpBelow{stop.hp_below.percent, page.own.hp, page.own.hp_max};
    }
    if (stop.mp_below.on && below(page.own.mp, page.own.mp_max, stop.mp_below.percent))
    {
        return stop::MpBelow{stop.mp_below.percent, page.own.mp, page.own.mp_max};
    }
    return std::nullopt;
}

} // namespace

// The result points into the caller's groups and is valid only as long as they are. It is null
// when no group has the id "default".
const BattleGroup* find_default_group(std::span<const BattleGroup> groups)
{
    const auto found = std::ranges::find_if(groups, [](const BattleGroup& g) { return g.id == "default"; });
    return found == groups.end() ? nullptr : &*found;
}

Decision decide_in_fight(const FightInputs& in)
{
    const bp::InProgress& page = in.page;
    // Giving up is decided before anything else: with this option on, no turn is planned. Once the
    // surrender was sent, or when the page does not offer it, the phase becomes Stopped.
    if (in.group.stop.give_up)
    {
        if (!in.surrender_sent && page.can_give_up)
        {
            return with(phase::Surrendering{page.turn.vcode}, command::GiveUp{page.turn});
        }
        return only(phase::Stopped{stop::GiveUpUnavailable{}});
    }
    // Comes before the check for a turn already sent, so a stop condition takes effect even while
    // the next round is awaited.
    if (auto reason = stop_reason(in))
    {
        return only(phase::Stopped{std::move(*reason)});
    }
    // The phase already carries this turn's code, so the page still shows the turn that was acted
    // on. Planning again would submit it twice.
    if (in.current_vcode && *in.current_vcode == page.turn.vcode)
    {
        return only(phase::AwaitingRound{page.turn.vcode});
    }
    if (in.pause)
    {
        return only(phase::PausedAfterFirstStep{in.pause->remaining_ms, in.pause->source});
    }
    const PlanInputs plan_inputs{
        .page = page,
        .scenario = in.group.scenario,
        .recovery = in.group.recovery,
        .scrolls = in.group.scrolls.items,
        .used = in.used_items,
    };
    TurnResult planned = plan_turn(plan_inputs);
    // A failed plan becomes the Halted phase with the error text, and no command is issued.
    if (!planned)
    {
        return only(phase::Halted{std::move(planned.error().text)});
    }
    TurnPlan& plan = *planned;
    // Potion codes come first and scroll codes follow in the same list. The potion vector is moved
    // out of the plan, so it must not be read from there afterwards.
    std::vector<std::uint32_t> items = std::move(plan.potion_codes);
    items.insert(items.end(), plan.scroll_codes.begin(), plan.scroll_codes.end());
    return with(
        phase::Submitting{page.turn.vcode},
        command::Turn{
            .form = page.turn,
            .inu = std::move(plan.strikes_field),
            .inb = std::move(plan.block_field),
            .ina = std::move(plan.magic_field),
            .items = std::move(items),
            .summary = std::move(plan.summary),
        });
}

Decision decide_battle_step(const BattlePhase& current, const DecisionInput& input)
{
    // These two phases are left untouched whatever the page shows, so no second command is issued
    // while one of them is current.
    if (std::holds_alternative<phase::SubmittingSingle>(current) || std::holds_alternative<phase::Butchering>(current))
    {
        return only(current);
    }
    const bp::BattlePage* page = input.page;
    const auto* settled = page ? std::get_if<bp::Settled>(page) : nullptr;
    // Tested before carving and ending, so an end page that was already handled does not trigger
    // its command again.
    if (settled && already_settled(*settled, input.settled_fight))
    {
        return only(phase::Idle{});
    }
    // Carving is controlled by `hunting` and comes before the automation check, so it also happens
    // while automation is off.
    if (page && input.hunting)
    {
        if (const auto& carve = carve_of(*page))
        {
            return with(phase::Butchering{carve->uid}, command::Carve{*carve});
        }
    }
    const std::optional<std::string> vcode = phase_vcode(current);
    if (!input.automation_active)
    {
        return only(phase::Idle{});
    }
    if (input.captcha_active)
    {
        // The turn code is carried into the pause, so the phase still records which turn it
        // belonged to.
        return only(phase::PausedCaptcha{vcode});
    }
    const BattleGroup* group = input.active_group;
    // Only a settled page falls back to the default group. A running fight without an active group
    // is left alone and ends up in Idle.
    if (!group && settled)
    {
        group = find_default_group(input.groups);
    }
    if (!group || !page)
    {
        return only(phase::Idle{});
    }
    const std::optional<PendingPause> pause = pending_pause(*group, input);
    if (const auto* fight = std::get_if<bp::InProgress>(page))
    {
        return decide_in_fight(FightInputs{
            .page = *fight,
            .group = *group,
            .auto_turns = input.auto_turns,
            .current_vcode = vcode,
            .used_items = input.used_items,
            .pause = pause,
            .surrender_sent = input.surrender_sent,
        });
    }
    // The dereference relies on a page that is not InProgress being Settled. A further page type
    // would need its own branch above.
    return decide_settled(current, *settled, *group, pause, input);
}

} // namespace ruzad_ived::plugins::battle::scenario
