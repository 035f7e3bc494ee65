/*
 * Decides what a craft run does next: step_run takes the record, one event and an observation of
 * the page, and returns a new record with the steps the caller has to carry out. A run cycles
 * through Processing, Applying and Cooldown, with Retrying for setbacks and Finishing for a last
 * look at the remaining offers. The sequence layer wraps that machine, reading its phase and steps
 * to move through a plan, pause it or end it. The caller answers Process, WideLook and Apply steps
 * with outcome events, and ArmRetry with RetryDue. The rest covers JSON messages, sequence checks
 * and Russian texts.
 */
#include "ruzad_ived/plugins/craft/run.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace ruzad_ived::plugins::craft::run
{

namespace
{

using nlohmann::json;
using namespace state;

// Waits in seconds, indexed by attempt. park_next raises the count before the lookup, so a first
// failure (seen.attempt 0) waits LADDER[1] = 30 and the second waits 60.
constexpr std::array<std::uint32_t, 7> LADDER = {30, 30, 60, 120, 300, 600, 900};
// Both name tables are indexed by the numeric value of their enum, so their order must follow the
// enum's declaration; at() throws for a value past the end.
constexpr std::array<std::string_view, 6> PARK_DEBUG =
    {"Unavailable", "Rejected", "Unconfirmed", "Captcha", "OffPage", "SessionEnded"};
constexpr std::array<std::string_view, 5> END_DEBUG =
    {"Done", "Exhausted", "Cancelled", "NoProgress", "NotOnCraftPage"};
constexpr std::uint8_t MAX_ATTEMPT = std::numeric_limits<std::uint8_t>::max();
// Compared with the observation's reject_streak. On reaching it, a Rejected outcome parks the run,
// while the catch-all outcome in on_applying ends it as NoProgress.
constexpr std::uint8_t STREAK_LIMIT = 3;

// Saturates at 255. Wrapping to 0 would drop the wait from 900 seconds back to 30.
std::uint8_t next_attempt(std::uint8_t attempt)
{
    return attempt == MAX_ATTEMPT ? attempt : static_cast<std::uint8_t>(attempt + 1);
}

// nullopt means "no bound", both for AllMode and for a repeat without a count. It never compares
// equal to 0, so such a run is not taken for a completed one.
std::optional<std::uint32_t> remaining_of(const CraftRunMode& mode)
{
    if (const auto* repeat = std::get_if<RepeatMode>(&mode))
    {
        return repeat->remaining;
    }
    if (const auto* dwarf = std::get_if<RepeatDwarfMode>(&mode))
    {
        return dwarf->remaining;
    }
    return std::nullopt;
}

// Works on its own copy of the mode. A count of 0 stays 0, since decrementing it would wrap to the
// largest 32-bit value.
CraftRunMode lowered(CraftRunMode mode)
{
    auto lower = [](std::optional<std::uint32_t>& remaining) {
        if (remaining && *remaining > 0)
        {
            --*remaining;
        }
    };
    if (auto* repeat = std::get_if<RepeatMode>(&mode))
    {
        lower(repeat->remaining);
    }
    else if (auto* dwarf = std::get_if<RepeatDwarfMode>(&mode))
    {
        lower(dwarf->remaining);
    }
    return mode;
}

bool is_all(const CraftRunMode* mode)
{
    return mode != nullptr && std::holds_alternative<AllMode>(*mode);
}

// Builds the request that asks for offers. A recorded repeat sends its stored source ids and
// amounts, AllMode derives the ids from its selected pairs, and a dwarf repeat needs only the
// category. A new mode type must get its own branch here, as the final std::get throws for it.
step::Process request_of(const CraftRunMode& mode)
{
    if (const auto* repeat = std::get_if<RepeatMode>(&mode))
    {
        return step::Process{
            .what = step::WorkshopProcess{.source_ids = repeat->source_res_ids, .pairs = repeat->source_amounts}};
    }
    if (const auto* all = std::get_if<AllMode>(&mode))
    {
        std::vector<std::uint32_t> ids;
        ids.reserve(all->selection.size());
        for (const ResPair& pair : all->selection)
        {
            ids.push_back(pair.first);
        }
        return step::Process{.what = step::WorkshopProcess{.source_ids = std::move(ids), .pairs = all->selection}};
    }
    return step::Process{.what = std::get<RepeatDwarfMode>(mode).category};
}

Turn same(const CraftRunRecord& record)
{
    return Turn{.record = record, .steps = {}};
}

// Replaces the phase in a copy, leaving the input record unchanged. Callers often pass modes that
// are references into record.phase, and those stay valid for that reason.
Turn with_phase(const CraftRunRecord& record, CraftRunPhase phase, std::vector<CraftStep> steps)
{
    Turn turn{.record = record, .steps = std::move(steps)};
    turn.record.phase = std::move(phase);
    return turn;
}

// With a cooldown still running nothing is requested yet: the run waits in Cooldown and the later
// RetryDue sends the request.
Turn start(const CraftRunRecord& record, const CraftRunMode& mode, std::uint32_t cooldown_left)
{
    if (cooldown_left > 0)
    {
        return with_phase(record, Cooldown{.mode = mode}, {step::ArmRetry{.seconds = cooldown_left}});
    }
    return with_phase(record, Processing{.mode = mode}, {request_of(mode)});
}

// Asks at once without consulting the cooldown. If the game is still busy, the answer is a Cooking
// outcome, which on_processing turns into a Cooldown phase.
Turn process_again(const CraftRunRecord& record, const CraftRunMode& mode)
{
    return with_phase(record, Processing{.mode = mode}, {request_of(mode)});
}

// Uses the attempt as given, for callers that want to keep the present count; park_next is the
// variant that raises it.
Turn park(const CraftRunRecord& record, const CraftRunMode& mode, ParkReason cause, std::uint8_t attempt)
{
    return with_phase(
        record,
        Retrying{.mode = mode, .cause = cause, .attempt = attempt},
        {step::ArmRetry{.seconds = retry_ladder(attempt)}});
}

Turn park_next(const CraftRunRecord& record, const CraftRunMode& mode, ParkReason cause, const CraftObservation& seen)
{
    return park(record, mode, cause, next_attempt(seen.attempt));
}

ParkReason failure_cause(bool session_ended)
{
    return session_ended ? ParkReason::SessionEnded : ParkReason::Unavailable;
}

// A dwarf recipe is applied by its id alone, while a workshop craft sends back the request and
// sources that came with the offer. Name and amount are kept in the phase because on_applying
// needs them for the log entry once the craft is made.
Turn apply_offer(const CraftRunRecord& record, const CraftRunMode& mode, const RecipeOffer& offer)
{
    step::Apply apply;
    if (std::holds_alternative<RepeatDwarfMode>(mode))
    {
        apply.what = offer.recipe_id;
    }
    else
    {
        apply.what = step::WorkshopApply{.request = offer.apply, .source_ids = offer.sources};
    }
    return with_phase(record, Applying{.mode = mode, .name = offer.name, .amount = offer.amount}, {std::move(apply)});
}

// Returns to Idle and reports the reason before the frame reload. NotOnCraftPage is the one reason
// that brings no reload.
Turn ended(const CraftRunRecord& record, CraftEndReason reason, bool was_all)
{
    std::vector<CraftStep> steps{step::RunEnded{.reason = reason, .was_all = was_all}};
    if (reason != CraftEndReason::NotOnCraftPage)
    {
        steps.emplace_back(step::ReloadFrame{.kind = 0});
    }
    return with_phase(record, Idle{}, std::move(steps));
}

// A recorded repeat seen on the craft page does not end at once: it takes one wide look at its
// sources so that on_finishing can report whether offers remain. The empty mode in Finishing marks
// the reason as settled. Other runs go straight to Idle.
Turn finish(const CraftRunRecord& record, CraftEndReason reason, const CraftRunMode& mode, const CraftObservation& seen)
{
    if (const auto* repeat = std::get_if<RepeatMode>(&mode); repeat != nullptr && seen.on_craft_page)
    {
        return with_phase(
            record,
            Finishing{.reason = reason, .mode = std::nullopt},
            {step::WideLook{.source_ids = repeat->source_res_ids}});
    }
    return ended(record, reason, std::holds_alternative<AllMode>(mode));
}

// AllMode takes the first offer; a repeat looks for its own recipe among the craftable ones. The
// result points into `offers`, so the outcome that holds them must stay alive while it is used.
const RecipeOffer* matching_offer(const CraftRunMode& mode, std::span<const RecipeOffer> offers)
{
    if (std::holds_alternative<AllMode>(mode))
    {
        return offers.empty() ? nullptr : &offers.front();
    }
    const std::uint64_t wanted = std::holds_alternative<RepeatMode>(mode) ? std::get<RepeatMode>(mode).recid
                                                                          : std::get<RepeatDwarfMode>(mode).recipe_id;
    auto found = std::ranges::find_if(offers, [wanted](const RecipeOffer& offer) {
        return offer.craftable && offer.recipe_id == wanted;
    });
    return found == offers.end() ? nullptr : &*found;
}

Turn on_processing(
    const CraftRunRecord& record,
    const CraftRunMode& mode,
    const ProcessOutcome& outcome,
    const CraftObservation& seen)
{
    return std::visit(
        [&](const auto& out) -> Turn {
            using O = std::decay_t<decltype(out)>;
            if constexpr (std::is_same_v<O, process::Recipes>)
            {
                if (const RecipeOffer* offer = matching_offer(mode, out.offers))
                {
                    return apply_offer(record, mode, *offer);
                }
                // Offers came back but none suits the mode, so there is nothing more for this run
                // to craft.
                return finish(record, CraftEndReason::Exhausted, mode, seen);
            }
            else if constexpr (std::is_same_v<O, process::Cooking>)
            {
                return with_phase(record, Cooldown{.mode = mode}, {step::ArmRetry{.seconds = out.seconds}});
            }
            else if constexpr (std::is_same_v<O, process::Captcha>)
            {
                return park_next(record, mode, ParkReason::Captcha, seen);
            }
            else if constexpr (std::is_same_v<O, process::Empty>)
            {
                // An empty answer is not believed at first. While empty_streak is 0 or 1 the run
                // looks wider or retries; from 2 on it ends as Exhausted.
                if (seen.empty_streak > 1)
                {
                    return finish(record, CraftEndReason::Exhausted, mode, seen);
                }
                if (const auto* repeat = std::get_if<RepeatMode>(&mode); repeat != nullptr && seen.on_craft_page)
                {
                    // Here the mode is kept in Finishing, which leaves the verdict open: if the
                    // wide look finds the recipe after all, the run carries on from it.
                    return with_phase(
                        record,
                        Finishing{.reason = CraftEndReason::Exhausted, .mode = mode},
                        {step::WideLook{.source_ids = repeat->source_res_ids}});
                }
                return park_next(record, mode, ParkReason::Unconfirmed, seen);
            }
            else
            {
                // Reached by the remaining outcome type, which must have a session_ended member
                // for this to compile.
                return park_next(record, mode, failure_cause(out.session_ended), seen);
            }
        },
        outcome);
}

// Handles the answer to a wide look. A phase that still has its mode may resume the run; one
// without it can only report its ending.
Turn on_finishing(
    const CraftRunRecord& record,
    const Finishing& phase,
    const ProcessOutcome& outcome,
    const CraftObservation& seen)
{
    if (const auto* recipes = std::get_if<process::Recipes>(&outcome))
    {
        if (phase.mode)
        {
            if (const RecipeOffer* offer = matching_offer(*phase.mode, recipes->offers))
            {
                return apply_offer(record, *phase.mode, *offer);
            }
        }
        // Any offer left counts, whether or not it matches the run. The flag goes both into
        // RunEnded and into the kind of reload, 1 or 0.
        const bool rest = !recipes->offers.empty();
        return with_phase(
            record,
            Idle{},
            {step::RunEnded{.reason = phase.reason, .was_all = false, .rest_selected = rest},
             step::ReloadFrame{.kind = static_cast<std::uint8_t>(rest ? 1 : 0)}});
    }
    // The ending was already decided, so a captcha, a failure or an empty answer to the wide look
    // does not hold it up.
    if (!phase.mode)
    {
        return ended(record, phase.reason, false);
    }
    // Must be caught before on_processing, which for an empty answer on the craft page would start
    // another wide look instead of waiting.
    if (std::holds_alternative<process::Empty>(outcome))
    {
        return park_next(record, *phase.mode, ParkReason::Unconfirmed, seen);
    }
    return on_processing(record, *phase.mode, outcome, seen);
}

Turn on_applying(
    const CraftRunRecord& record,
    const Applying& phase,
    const ApplyOutcome& outcome,
    const CraftObservation& seen)
{
    return std::visit(
        [&](const auto& out) -> Turn {
            using O = std::decay_t<decltype(out)>;
            if constexpr (std::is_same_v<O, apply::Made>)
            {
                std::optional<std::string> text;
                // An empty result text is logged as no text at all.
                if (!out.result.empty())
                {
                    text = out.result;
                }
                // The count falls here, once per craft made, and the run still passes through
                // Cooldown when it reaches 0. With remaining 1, this stores 0 and the next
                // RetryDue ends the run as Done. The LogCraft step is also what running_step
                // counts towards a plan step.
                return with_phase(
                    record,
                    Cooldown{.mode = lowered(phase.mode)},
                    {step::LogCraft{.amount = phase.amount, .name = phase.name, .game_text = std::move(text)},
                     step::ReloadFrame{.kind = 0},
                     step::ArmRetry{.seconds = out.cooldown}});
            }
            else if constexpr (std::is_same_v<O, apply::Captcha>)
            {
                return park_next(record, phase.mode, ParkReason::Captcha, seen);
            }
            else if constexpr (std::is_same_v<O, apply::Failed>)
            {
                return park_next(record, phase.mode, failure_cause(out.session_ended), seen);
            }
            else if constexpr (std::is_same_v<O, apply::Rejected>)
            {
                // Below the limit the run asks for fresh offers instead of repeating the refused
                // request; at the limit it waits on the ladder but stays alive.
                if (seen.reject_streak >= STREAK_LIMIT)
                {
                    return park_next(record, phase.mode, ParkReason::Rejected, seen);
                }
                return process_again(record, phase.mode);
            }
            else
            {
                if (seen.reject_streak >= STREAK_LIMIT)
                {
                    return finish(record, CraftEndReason::NoProgress, phase.mode, seen);
                }
                return process_again(record, phase.mode);
            }
        },
        outcome);
}

// The run machine of one run, without the sequence layer.
Turn plain_step(const CraftRunRecord& record, const CraftEvent& event, const CraftObservation& seen)
{
    const CraftRunPhase& phase = record.phase;
    if (const auto* repeat = std::get_if<event::RepeatRecorded>(&event))
    {
        // A start is ignored while a run is busy, and so is a repeat of 0 in the workshop. Away
        // from the workshop a repeat of 0 is answered like any other, with NotOnCraftPage.
        if (phase_busy(phase) || (seen.on_workshop && repeat->remaining == 0U))
        {
            return same(record);
        }
        if (seen.on_workshop)
        {
            return start(record, mode_from(repeat->craft, repeat->remaining), seen.cooldown_left);
        }
        return with_phase(record, Idle{}, {step::RunEnded{.reason = CraftEndReason::NotOnCraftPage, .was_all = false}});
    }
    if (const auto* all = std::get_if<event::CraftAll>(&event))
    {
        if (phase_busy(phase) || all->selection.empty())
        {
            return same(record);
        }
        // Needs on_craft_page, whereas a recorded repeat needs on_workshop.
        if (seen.on_craft_page)
        {
            return start(record, AllMode{.selection = all->selection}, seen.cooldown_left);
        }
        return with_phase(record, Idle{}, {step::RunEnded{.reason = CraftEndReason::NotOnCraftPage, .was_all = true}});
    }
    // Ends any phase but Idle, including a parked run or a pending wide look. was_all is read from
    // the old phase, before Idle replaces it.
    if (std::holds_alternative<event::Cancel>(event))
    {
        if (std::holds_alternative<Idle>(phase))
        {
            return same(record);
        }
        return with_phase(
            record,
            Idle{},
            {step::RunEnded{.reason = CraftEndReason::Cancelled, .was_all = is_all(phase_mode(phase))},
             step::ReloadFrame{.kind = 0}});
    }
    // An outcome counts only in a phase that waits for it. One that arrives late, for example
    // after a Cancel, finds Idle and changes nothing.
    if (const auto* processed = std::get_if<event::Processed>(&event))
    {
        if (const auto* processing = std::get_if<Processing>(&phase))
        {
            return on_processing(record, processing->mode, processed->outcome, seen);
        }
        if (const auto* finishing = std::get_if<Finishing>(&phase))
        {
            return on_finishing(record, *finishing, processed->outcome, seen);
        }
        return same(record);
    }
    if (const auto* applied = std::get_if<event::Applied>(&event))
    {
        if (const auto* applying = std::get_if<Applying>(&phase))
        {
            return on_applying(record, *applying, applied->outcome, seen);
        }
        return same(record);
    }
    if (std::holds_alternative<event::RetryDue>(event))
    {
        // A timer may fire after the run has moved on; only the two waiting phases react to it.
        if (!std::holds_alternative<Cooldown>(phase) && !std::holds_alternative<Retrying>(phase))
        {
            return same(record);
        }
        // Cooldown and Retrying both carry a mode, so the pointer cannot be null here.
        const CraftRunMode& mode = *phase_mode(phase);
        // Tested before the page, so that a run with all its crafts made ends as Done even when
        // the player has left the workshop.
        if (remaining_of(mode) == 0U)
        {
            return finish(record, CraftEndReason::Done, mode, seen);
        }
        if (seen.on_workshop)
        {
            return process_again(record, mode);
        }
        return park_next(record, mode, ParkReason::OffPage, seen);
    }
    if (std::holds_alternative<event::PageSeen>(event))
    {
        // Coming back to the workshop ends an OffPage wait early. Runs parked for another cause
        // keep waiting for their timer or, for a captcha, for its removal.
        const auto* retrying = std::get_if<Retrying>(&phase);
        if (retrying != nullptr && retrying->cause == ParkReason::OffPage && seen.on_workshop)
        {
            return process_again(record, retrying->mode);
        }
        return same(record);
    }
    if (const auto* captcha = std::get_if<event::CaptchaChanged>(&event))
    {
        const auto* retrying = std::get_if<Retrying>(&phase);
        if (captcha->active || retrying == nullptr || retrying->cause != ParkReason::Captcha)
        {
            return same(record);
        }
        if (seen.on_workshop)
        {
            return process_again(record, retrying->mode);
        }
        // The captcha is gone but the workshop is not showing, so only the cause changes. Keeping
        // the attempt avoids a longer wait, and the OffPage cause lets the next PageSeen wake the
        // run.
        return park(record, retrying->mode, ParkReason::OffPage, retrying->attempt);
    }
    return same(record);
}

// A workshop whose room is not known gives no building, the same as being elsewhere.
std::optional<CraftBuilding> building_seen(const CraftObservation& seen)
{
    switch (seen.workshop)
    {
        case CraftPlace::DwarfShop:
            return CraftBuilding{craft::DwarfBuilding{}};
        case CraftPlace::WorkshopWithRoom:
            return CraftBuilding{craft::WorkshopBuilding{.rtype = seen.room}};
        case CraftPlace::WorkshopNoRoom:
        case CraftPlace::NotAtCraft:
            break;
    }
    return std::nullopt;
}

// The building rule: a changed working phase takes the building the game
// shows (only the run's own one counts); Idle has none.
void follow_building(
    const CraftRunPhase& before_phase,
    const std::optional<CraftBuilding>& own,
    CraftRunRecord& after,
    const CraftObservation& seen)
{
    if (std::holds_alternative<Idle>(after.phase))
    {
        after.building.reset();
        return;
    }
    // A turn that leaves the phase as it was keeps its building too, whatever page is showing.
    if (after.phase == before_phase)
    {
        return;
    }
    std::optional<CraftBuilding> shown = building_seen(seen);
    // With no building of its own the run accepts the one shown. Otherwise a different one is
    // discarded: with room 2 recorded and room 3 showing, the run is left without a building.
    if (own && shown != own)
    {
        shown.reset();
    }
    after.building = shown;
}

template <class S>
bool has_step(const std::vector<CraftStep>& steps)
{
    return std::ranges::any_of(steps, [](const CraftStep& s) { return std::holds_alternative<S>(s); });
}

template <class S>
void drop_steps(std::vector<CraftStep>& steps)
{
    std::erase_if(steps, [](const CraftStep& s) { return std::holds_alternative<S>(s); });
}

// The step's bound becomes the run's remaining count; without a bound the run goes on until
// nothing is left to craft.
CraftRunMode step_mode(const CraftPlan& plan)
{
    const CraftPlanStep& current = plan.steps.at(plan.step);
    return mode_from(current.craft.value_or(RecordedCraft{}), current.bound);
}

// Puts the turn into the first phase of a run and appends to the steps already there. Away from
// the workshop it parks as OffPage with attempt 1, a wait of 30 seconds that PageSeen can cut
// short, rather than refusing.
void open(Turn& turn, const CraftRunMode& mode, std::uint32_t cooldown_left, bool on_workshop)
{
    if (on_workshop)
    {
        // Only the phase is taken: the record (and its plan) is not copied.
        Turn started = start(CraftRunRecord{}, mode, cooldown_left);
        turn.record.phase = std::move(started.record.phase);
        std::ranges::move(started.steps, std::back_inserter(turn.steps));
        return;
    }
    turn.record.phase = Retrying{.mode = mode, .cause = ParkReason::OffPage, .attempt = 1};
    turn.steps.emplace_back(step::ArmRetry{.seconds = retry_ladder(1)});
}

// Announces the step before any request for it. The record must hold a plan whose step index is in
// range, otherwise at() throws.
void begin_step(Turn& turn, std::uint32_t cooldown_left, bool on_workshop)
{
    const CraftPlan& plan = *turn.record.sequence;
    turn.steps.emplace_back(step::SequenceStepBegins{.index = plan.step, .bound = plan.steps.at(plan.step).bound});
    open(turn, step_mode(plan), cooldown_left, on_workshop);
}

// Judges the current step from its bound and its made count, so `made` must be up to date first.
// With a bound of 5, Exhausted after 3 crafts is Short and after 5 is Done; a step without a bound
// is Drained whatever the reason.
StepEnding ending_for(const CraftPlan& plan, CraftEndReason reason)
{
    const CraftPlanStep& current = plan.steps.at(plan.step);
    if (!current.bound)
    {
        return StepEnding::Drained;
    }
    if (reason == CraftEndReason::Exhausted && current.made < *current.bound)
    {
        return StepEnding::Short;
    }
    return StepEnding::Done;
}

step::SequenceStepEnded step_ended(const CraftPlan& plan)
{
    return step::SequenceStepEnded{
        .name = plan.name,
        .index = plan.step,
        .count = plan.steps.size(),
        .ended = plan.steps.at(plan.step)};
}

// Callers must have checked has_next_step, since begin_step reads the step after this one.
void advance(Turn& turn, CraftEndReason reason, const CraftObservation& seen)
{
    CraftPlan& plan = *turn.record.sequence;
    // The ending is set before step_ended copies the step, and the index is raised only
    // afterwards, because both still refer to the step that is closing.
    plan.steps.at(plan.step).ending = ending_for(plan, reason);
    turn.steps.emplace_back(step_ended(plan));
    ++plan.step;
    begin_step(turn, seen.cooldown_left, seen.on_workshop);
}

// Leaves the plan in the record with its outcome set, which is what makes sequence_running false
// from then on. The SequenceEnded step carries a copy of the plan, so it has to be added after all
// the changes.
void end_sequence(Turn& turn, StepEnding ending, SequenceOutcome outcome)
{
    CraftPlan& plan = *turn.record.sequence;
    plan.steps.at(plan.step).ending = ending;
    plan.outcome = outcome;
    plan.pause = SequencePause::None;
    turn.record.held_mode.reset();
    turn.steps.emplace_back(step::SequenceEnded{.plan = plan});
}

bool has_next_step(const CraftPlan& plan)
{
    return plan.step + 1 < plan.steps.size();
}

// Starts only from Idle, so a parked run blocks a sequence although it would give way to a repeat
// or a craft-all.
Turn start_sequence(const CraftRunRecord& record, const CraftPlan& plan, const CraftObservation& seen)
{
    if (!std::holds_alternative<Idle>(record.phase) || plan.steps.empty())
    {
        return same(record);
    }
    if (!shows_building(seen, plan.building))
    {
        return with_phase(record, Idle{}, {step::RunEnded{.reason = CraftEndReason::NotOnCraftPage, .was_all = false}});
    }
    Turn turn{.record = record, .steps = {}};
    // Step index, outcome and pause are overwritten below, so whatever the incoming plan held
    // there does not matter.
    turn.record.sequence = plan;
    turn.record.sequence->step = 0;
    turn.record.sequence->outcome.reset();
    turn.record.sequence->pause = SequencePause::None;
    turn.record.held_mode.reset();
    // Set directly, because the check above has just confirmed that this building is showing.
    turn.record.building = plan.building;
    begin_step(turn, seen.cooldown_left, true);
    return turn;
}

// While paused the phase is Idle and the interrupted mode waits in held_mode. Only Cancel and
// ResumeSequence do anything; other events, new starts included, leave the record as it is.
Turn paused_step(CraftRunRecord record, const CraftEvent& event, const CraftObservation& seen)
{
    if (std::holds_alternative<event::Cancel>(event))
    {
        Turn turn{.record = std::move(record), .steps = {}};
        turn.record.phase = Idle{};
        end_sequence(turn, StepEnding::Stopped, SequenceOutcome::Stopped);
        turn.record.building.reset();
        return turn;
    }
    if (std::holds_alternative<event::ResumeSequence>(event))
    {
        Turn turn{.record = std::move(record), .steps = {}};
        CraftPlan& plan = *turn.record.sequence;
        plan.pause = SequencePause::None;
        // held_mode holds the count still to go, such as 3 after 2 of 5 crafts, whereas step_mode
        // would begin again with the full bound. It is copied out before the reset below.
        const CraftRunMode mode = turn.record.held_mode.value_or(step_mode(plan));
        turn.record.held_mode.reset();
        turn.steps.emplace_back(step::SequenceResumed{.plan = plan});
        // Asks for the plan's own building, not just any workshop; in another one the resumed run
        // parks as OffPage.
        open(turn, mode, seen.cooldown_left, shows_building(seen, plan.building));
        // Paused, the run has no building of its own: only the plan's counts.
        follow_building(Idle{}, plan.building, turn.record, seen);
        return turn;
    }
    return Turn{.record = std::move(record), .steps = {}};
}

// The run machine on the record without its plan, which then goes back in
// untouched: a turn copies the record, and the plan is as long as the sequence.
Turn plain_step_keeping_plan(CraftRunRecord& record, const CraftEvent& event, const CraftObservation& seen)
{
    std::optional<CraftPlan> plan = std::exchange(record.sequence, std::nullopt);
    Turn turn = plain_step(record, event, seen);
    // plain_step takes the record as const, so record.phase and record.building still describe the
    // state before the event. Only record.sequence has been moved out, and the caller finds the
    // plan in the returned turn.
    follow_building(record.phase, record.building, turn.record, seen);
    turn.record.sequence = std::move(plan);
    return turn;
}

Turn running_step(CraftRunRecord record, const CraftEvent& event, const CraftObservation& seen)
{
    // A sequence cannot replace one that is already running.
    if (std::holds_alternative<event::RunSequence>(event))
    {
        return Turn{.record = std::move(record), .steps = {}};
    }
    Turn turn = plain_step_keeping_plan(record, event, seen);
    CraftPlan& plan = *turn.record.sequence;
    if (std::holds_alternative<event::PauseSequence>(event))
    {
        // Only a request: the pause takes hold at the end of this function, in this turn or a
        // later one. A resume that arrives before then simply withdraws it.
        plan.pause = SequencePause::Requested;
    }
    else if (std::holds_alternative<event::ResumeSequence>(event))
    {
        plan.pause = SequencePause::None;
    }
    const auto logged =
        std::ranges::count_if(turn.steps, [](const CraftStep& s) { return std::holds_alternative<step::LogCraft>(s); });
    CraftPlanStep& current = plan.steps.at(plan.step);
    // The sum is made in 64 bits and then capped, so a full counter stays at 4294967295. This has
    // to happen before any ending is judged, as ending_for reads the count.
    current.made = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::numeric_limits<std::uint32_t>::max(),
        current.made + static_cast<std::uint64_t>(logged)));

    const bool hand_start =
        std::holds_alternative<event::RepeatRecorded>(event) || std::holds_alternative<event::CraftAll>(event);
    // Busy phases ignore a start by hand, so a changed phase shows that it was accepted over a
    // parked run. The plan is then interrupted.
    if (hand_start && turn.record.phase != record.phase)
    {
        current.ending = StepEnding::Stopped;
        plan.outcome = SequenceOutcome::Interrupted;
        plan.pause = SequencePause::None;
        turn.record.held_mode.reset();
        // Put at the front so the caller learns of the sequence's end before it sees the steps of
        // the run that displaced it.
        turn.steps.insert(turn.steps.begin(), step::SequenceEnded{.plan = plan});
        return turn;
    }

    // Finishing without a mode means the run is over and only the wide look remains. With another
    // plan step to come, that look is dropped and the next step begins at once; on the last step
    // it is kept, and the RunEnded branch below closes the sequence when the answer arrives.
    const auto* finishing = std::get_if<Finishing>(&turn.record.phase);
    const bool ends_well =
        finishing != nullptr && !finishing->mode &&
        (finishing->reason == CraftEndReason::Done || finishing->reason == CraftEndReason::Exhausted);
    if (ends_well && has_next_step(plan))
    {
        drop_steps<step::WideLook>(turn.steps);
        advance(turn, finishing->reason, seen);
        // The earlier call judged the phase before `advance` replaced it, so the building has to
        // be worked out again from the same starting state.
        follow_building(record.phase, record.building, turn.record, seen);
    }
    else if (auto found = std::ranges::find_if(
                 turn.steps,
                 [](const CraftStep& s) { return std::holds_alternative<step::RunEnded>(s); });
             found != turn.steps.end())
    {
        // Copied out now, because dropping or adding steps below invalidates the iterator.
        const CraftEndReason reason = std::get<step::RunEnded>(*found).reason;
        if (reason == CraftEndReason::Done || reason == CraftEndReason::Exhausted)
        {
            if (has_next_step(plan))
            {
                // The page is still needed for the next plan step, so the finished run's reload is
                // left out.
                drop_steps<step::ReloadFrame>(turn.steps);
                advance(turn, reason, seen);
                follow_building(record.phase, record.building, turn.record, seen);
            }
            else
            {
                const StepEnding ending = ending_for(plan, reason);
                plan.steps.at(plan.step).ending = ending;
                // The ending must already be stored, since this step carries a copy of it; the
                // report for the step comes before the one for the whole sequence.
                turn.steps.emplace_back(step_ended(plan));
                end_sequence(turn, ending, SequenceOutcome::Finished);
                return turn;
            }
        }
        else if (reason == CraftEndReason::NoProgress)
        {
            // NoProgress fails the sequence at once, even if further steps remain.
            end_sequence(turn, StepEnding::Failed, SequenceOutcome::Failed);
            return turn;
        }
        else
        {
            // Reached for Cancelled and NotOnCraftPage, which stop the plan without marking it
            // failed.
            end_sequence(turn, StepEnding::Stopped, SequenceOutcome::Stopped);
            return turn;
        }
    }

    // A pause takes hold just before a request would go out, or while the run is parked. A request
    // already sent is left to finish, and a cooldown runs on until its RetryDue would send the
    // next request.
    if (plan.pause == SequencePause::Requested)
    {
        const bool working = std::holds_alternative<Processing>(turn.record.phase) ||
                             std::holds_alternative<Applying>(turn.record.phase);
        const bool acting = has_step<step::Process>(turn.steps) || has_step<step::Apply>(turn.steps);
        if ((working && acting) || std::holds_alternative<Retrying>(turn.record.phase))
        {
            plan.pause = SequencePause::Paused;
            // Must be read before the phase becomes Idle below. The phases admitted above all
            // carry a mode, so the dereference is valid.
            turn.record.held_mode = *phase_mode(turn.record.phase);
            // The held-back request is dropped, not stored: resuming asks for offers afresh, even
            // if an Apply was about to be sent. The retry timer goes too, since a paused run waits
            // for no time.
            drop_steps<step::Process>(turn.steps);
            drop_steps<step::Apply>(turn.steps);
            drop_steps<step::ArmRetry>(turn.steps);
            // A turn that already reloads the frame, for example after a finished run, must not do
            // so twice.
            if (!has_step<step::ReloadFrame>(turn.steps))
            {
                turn.steps.emplace_back(step::ReloadFrame{.kind = 0});
            }
            turn.steps.emplace_back(step::SequencePaused{.plan = plan});
            turn.record.phase = Idle{};
            turn.record.building.reset();
        }
    }
    return turn;
}

// Accepts whole numbers from 0 to 4294967295. Negative values, fractions and 4294967296 are
// refused instead of being cut to fit.
std::optional<std::uint32_t> read_count(const json& value)
{
    const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (whole && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
    {
        return value.get<std::uint32_t>();
    }
    return std::nullopt;
}

// All or nothing: one malformed step refuses the plan, so a sequence never runs with a step
// silently missing. An empty steps array passes here and is turned away by start_sequence.
// Progress fields are not read and keep their defaults.
std::optional<CraftPlan> read_plan_message(const json& value)
{
    if (!value.is_object() || !value.contains("steps") || !value["steps"].is_array())
    {
        return std::nullopt;
    }
    CraftPlan plan;
    if (!value.contains("id") || !value["id"].is_string() || !value.contains("name") || !value["name"].is_string() ||
        !value.contains("building"))
    {
        return std::nullopt;
    }
    plan.id = value["id"].get<std::string>();
    plan.name = value["name"].get<std::string>();
    auto building = craft::read_building(value["building"]);
    if (!building)
    {
        return std::nullopt;
    }
    plan.building = *building;
    for (const json& item : value["steps"])
    {
        if (!item.is_object() || !item.contains("craft") || !item.contains("label") || !item["label"].is_string())
        {
            return std::nullopt;
        }
        auto recorded = craft::read_recorded_craft(item["craft"]);
        if (!recorded)
        {
            return std::nullopt;
        }
        CraftPlanStep plan_step;
        plan_step.label = item["label"].get<std::string>();
        plan_step.craft = *recorded;
        if (item.contains("bound") && !item["bound"].is_null())
        {
            // A missing or null bound means unlimited, so an unreadable one must refuse the plan;
            // otherwise a bad number would turn into an endless step.
            plan_step.bound = read_count(item["bound"]);
            if (!plan_step.bound)
            {
                return std::nullopt;
            }
        }
        plan.steps.push_back(std::move(plan_step));
    }
    return plan;
}

// One bad pair refuses the whole list. An empty array is accepted, and plain_step then ignores the
// empty selection.
std::optional<std::vector<ResPair>> read_pairs(const json& value)
{
    if (!value.is_array())
    {
        return std::nullopt;
    }
    std::vector<ResPair> pairs;
    for (const json& item : value)
    {
        auto pair = craft::read_res_pair(item);
        if (!pair)
        {
            return std::nullopt;
        }
        pairs.push_back(*pair);
    }
    return pairs;
}

// Matches an object whose single key is "Failed" with a string value; extra keys make it
// unrecognised.
std::optional<std::string> failed_text(const json& value)
{
    if (value.is_object() && value.size() == 1 && value.contains("Failed") && value["Failed"].is_string())
    {
        return value["Failed"].get<std::string>();
    }
    return std::nullopt;
}

} // namespace

// Attempts past the table keep its last wait: 3 gives 120 seconds, 6 and 200 both give 900.
std::uint32_t retry_ladder(std::uint8_t attempt)
{
    return LADDER.at(std::min<std::size_t>(attempt, LADDER.size() - 1));
}

// Retrying is left out on purpose of the busy phases: a parked run gives way to a new repeat or
// craft-all.
bool phase_busy(const CraftRunPhase& phase)
{
    return std::holds_alternative<Processing>(phase) || std::holds_alternative<Applying>(phase) ||
           std::holds_alternative<Cooldown>(phase) || std::holds_alternative<Finishing>(phase);
}

// Null for Idle and for a Finishing phase whose reason is settled. The pointer refers into
// `phase`, so copy the mode before assigning a new phase.
const CraftRunMode* phase_mode(const CraftRunPhase& phase)
{
    return std::visit(
        [](const auto& p) -> const CraftRunMode* {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Idle>)
            {
                return nullptr;
            }
            else if constexpr (std::is_same_v<P, Finishing>)
            {
                return p.mode ? &*p.mode : nullptr;
            }
            else
            {
                return &p.mode;
            }
        },
        phase);
}

std::string_view park_reason_debug(ParkReason reason)
{
    return PARK_DEBUG.at(static_cast<std::size_t>(reason));
}

std::string_view end_reason_debug(CraftEndReason reason)
{
    return END_DEBUG.at(static_cast<std::size_t>(reason));
}

std::string phase_debug(const CraftRunPhase& phase)
{
    return std::visit(
        [](const auto& p) -> std::string {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Idle>)
            {
                return "Idle";
            }
            else if constexpr (std::is_same_v<P, Processing>)
            {
                return fmt::format("Processing {{ mode: {} }}", run_mode_debug(p.mode));
            }
            else if constexpr (std::is_same_v<P, Applying>)
            {
                // Doubled braces are fmt's escape for single ones. The name is placed between the
                // quotes as it is, without escaping.
                return fmt::format(
                    "Applying {{ mode: {}, name: \"{}\", amount: {} }}",
                    run_mode_debug(p.mode),
                    p.name,
                    p.amount);
            }
            else if constexpr (std::is_same_v<P, Cooldown>)
            {
                return fmt::format("Cooldown {{ mode: {} }}", run_mode_debug(p.mode));
            }
            else if constexpr (std::is_same_v<P, Retrying>)
            {
                return fmt::format(
                    "Retrying {{ mode: {}, cause: {}, attempt: {} }}",
                    run_mode_debug(p.mode),
                    park_reason_debug(p.cause),
                    p.attempt);
            }
            else
            {
                return fmt::format(
                    "Finishing {{ reason: {}, mode: {} }}",
                    end_reason_debug(p.reason),
                    p.mode ? fmt::format("Some({})", run_mode_debug(*p.mode)) : std::string("None"));
            }
        },
        phase);
}

// The same recorded craft can serve as a bounded or an unbounded run, depending on `remaining`,
// which is passed on unchanged.
CraftRunMode mode_from(const RecordedCraft& craft, std::optional<std::uint32_t> remaining)
{
    if (const auto* workshop = std::get_if<craft::WorkshopCraft>(&craft))
    {
        return RepeatMode{
            .recid = workshop->recid,
            .source_res_ids = workshop->source_res_ids,
            .source_amounts = workshop->source_amounts,
            .remaining = remaining};
    }
    const auto& dwarf = std::get<craft::DwarfCraft>(craft);
    return RepeatDwarfMode{.category = dwarf.category, .recipe_id = dwarf.recipe_id, .remaining = remaining};
}

// A workshop must show the very room of the building; a workshop without a known room does not
// match.
bool shows_building(const CraftObservation& seen, const CraftBuilding& building)
{
    if (std::holds_alternative<craft::DwarfBuilding>(building))
    {
        return seen.workshop == CraftPlace::DwarfShop;
    }
    return seen.workshop == CraftPlace::WorkshopWithRoom &&
           seen.room == std::get<craft::WorkshopBuilding>(building).rtype;
}

// An ended plan stays in the record, so its presence alone does not mean that it is running; the
// outcome decides.
bool sequence_running(const CraftRunRecord& record)
{
    return record.sequence && !record.sequence->outcome;
}

bool sequence_paused(const CraftRunRecord& record)
{
    return sequence_running(record) && record.sequence->pause == SequencePause::Paused;
}

Turn step_run(CraftRunRecord record, const CraftEvent& event, const CraftObservation& seen)
{
    // Tested first because a paused sequence also counts as running. Once a sequence has ended,
    // events fall through to a new sequence start or to the plain machine.
    if (sequence_paused(record))
    {
        return paused_step(std::move(record), event, seen);
    }
    if (sequence_running(record))
    {
        return running_step(std::move(record), event, seen);
    }
    if (const auto* run = std::get_if<event::RunSequence>(&event))
    {
        return start_sequence(record, run->plan, seen);
    }
    return plain_step_keeping_plan(record, event, seen);
}

// ---- Wire form -------------------------------------------------------------

std::optional<CraftEvent> read_craft_event(const json& message)
{
    if (message.is_string())
    {
        const auto& name = message.get_ref<const std::string&>();
        if (name == "Cancel")
        {
            return event::Cancel{};
        }
        if (name == "PageSeen")
        {
            return event::PageSeen{};
        }
        if (name == "RetryDue")
        {
            return event::RetryDue{};
        }
        if (name == "PauseSequence")
        {
            return event::PauseSequence{};
        }
        if (name == "ResumeSequence")
        {
            return event::ResumeSequence{};
        }
        return std::nullopt;
    }
    // Events with data are objects with exactly one key, the event's name; two keys would leave
    // the event ambiguous and are refused.
    if (!message.is_object() || message.size() != 1)
    {
        return std::nullopt;
    }
    const auto first = message.begin();
    const std::string& key = first.key();
    const json& value = first.value();
    // The short form has no count, so it starts an unbounded repeat.
    if (key == "Repeat")
    {
        auto recorded = craft::read_recorded_craft(value);
        return recorded ? std::optional<CraftEvent>(event::RepeatRecorded{.craft = *recorded}) : std::nullopt;
    }
    if (key == "RepeatRecorded")
    {
        if (!value.is_object() || !value.contains("craft"))
        {
            return std::nullopt;
        }
        auto recorded = craft::read_recorded_craft(value["craft"]);
        if (!recorded)
        {
            return std::nullopt;
        }
        event::RepeatRecorded repeat{.craft = *recorded};
        // Null and a missing field both mean no bound, while an unreadable count refuses the event
        // rather than lifting the bound.
        if (value.contains("remaining") && !value["remaining"].is_null())
        {
            repeat.remaining = read_count(value["remaining"]);
            if (!repeat.remaining)
            {
                return std::nullopt;
            }
        }
        return repeat;
    }
    if (key == "CraftAll")
    {
        auto pairs = read_pairs(value);
        return pairs ? std::optional<CraftEvent>(event::CraftAll{.selection = std::move(*pairs)}) : std::nullopt;
    }
    if (key == "RunSequence")
    {
        auto plan = read_plan_message(value);
        return plan ? std::optional<CraftEvent>(event::RunSequence{.plan = std::move(*plan)}) : std::nullopt;
    }
    if (key == "ProcessOutcome")
    {
        // Comparing with a string is simply false for other JSON types, so an object falls through
        // to the "Failed" form. These two are the only process outcomes accepted as messages.
        if (value == "Empty")
        {
            return event::Processed{.outcome = process::Empty{}};
        }
        if (auto text = failed_text(value))
        {
            return event::Processed{.outcome = process::Failed{.text = std::move(*text)}};
        }
        return std::nullopt;
    }
    if (key == "ApplyOutcome")
    {
        if (auto text = failed_text(value))
        {
            return event::Applied{.outcome = apply::Failed{.text = std::move(*text)}};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Writes the form that read_craft_event takes back, with null for a run without a bound.
json repeat_recorded_message(const RecordedCraft& craft, std::optional<std::uint32_t> remaining)
{
    return json{
        {"RepeatRecorded",
         {{"craft", json(craft::recorded_craft_json(craft))},
          {"remaining", remaining ? json(*remaining) : json(nullptr)}}}};
}

// Writes only what defines the plan. The current step, crafts made, endings, outcome and pause are
// left out, so a plan read back from this starts without progress.
json plan_message_json(const CraftPlan& plan)
{
    json steps = json::array();
    for (const CraftPlanStep& plan_step : plan.steps)
    {
        steps.push_back(
            {{"label", plan_step.label},
             {"bound", plan_step.bound ? json(*plan_step.bound) : json(nullptr)},
             {"craft", plan_step.craft ? json(craft::recorded_craft_json(*plan_step.craft)) : json(nullptr)}});
    }
    return json{
        {"id", plan.id},
        {"name", plan.name},
        {"building", json(craft::building_json(plan.building))},
        {"steps", std::move(steps)}};
}

json run_sequence_message(const CraftPlan& plan)
{
    return json{{"RunSequence", plan_message_json(plan)}};
}

json failed_process_message(std::string_view text)
{
    // nlohmann turns a braced list into an object when each element is a pair starting with a
    // string, so the extra inner braces are what make {"Failed": text} an object and not an array.
    return json{{"ProcessOutcome", {{"Failed", std::string(text)}}}};
}

json empty_process_message()
{
    return json{{"ProcessOutcome", "Empty"}};
}

json failed_apply_message(std::string_view text)
{
    return json{{"ApplyOutcome", {{"Failed", std::string(text)}}}};
}

// ---- Sequence checks and texts ---------------------------------------------

std::optional<std::string> validate_craft_sequence(
    std::span<const craft::SequenceStep> steps,
    const CraftBuilding& building,
    std::span<const craft::SavedCraft> library)
{
    // Reports the first problem in step order, or nullopt when the sequence can be used.
    if (steps.empty())
    {
        return "Добавьте хотя бы один шаг";
    }
    if (steps.size() > craft::SEQUENCE_STEPS_LIMIT)
    {
        return fmt::format("Не больше {} шагов", craft::SEQUENCE_STEPS_LIMIT);
    }
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        // Messages count steps from 1.
        const std::size_t n = i + 1;
        if (steps[i].count == 0U)
        {
            return fmt::format("Шаг {}: количество должно быть больше нуля", n);
        }
        auto saved =
            std::ranges::find_if(library, [&](const craft::SavedCraft& entry) { return entry.id == steps[i].recipe; });
        if (saved == library.end())
        {
            return fmt::format("Шаг {}: рецепт не найден", n);
        }
        bool fits = false;
        if (std::holds_alternative<craft::DwarfBuilding>(building))
        {
            fits = std::holds_alternative<craft::DwarfCraft>(saved->craft);
        }
        else if (const auto* workshop = std::get_if<craft::WorkshopCraft>(&saved->craft))
        {
            // A workshop recipe saved without a room type fits any workshop. The std::get is
            // reached only when the building is not the dwarf shop, and a dwarf recipe in a
            // workshop leaves `fits` false.
            fits = !workshop->rtype || *workshop->rtype == std::get<craft::WorkshopBuilding>(building).rtype;
        }
        if (!fits)
        {
            return fmt::format("Шаг {}: рецепт «{}» из другой мастерской", n, saved->name);
        }
    }
    return std::nullopt;
}

// Picks the Russian noun form for a count: 1 and 21 take `one`, 2 and 34 take `few`, 5, 12 and 111
// take `many`.
std::string_view russian_plural(std::uint64_t n, std::string_view one, std::string_view few, std::string_view many)
{
    const std::uint64_t hundred = n % 100;
    // The numbers ending in 11 to 14 must be caught first; by their last digit 11 would pass for
    // `one` and 12 for `few`.
    if (hundred >= 11 && hundred <= 14)
    {
        return many;
    }
    const std::uint64_t last = n % 10;
    if (last == 1)
    {
        return one;
    }
    if (last >= 2 && last <= 4)
    {
        return few;
    }
    return many;
}

// Two steps with 3 and 2 crafts, one of them Short, give "2 шага, 5 крафтов (1 шаг не доделан)".
std::string sequence_run_summary(std::span<const CraftPlanStep> steps)
{
    // 64 bits wide, so that adding up several 32-bit counts does not wrap.
    std::uint64_t crafts = 0;
    std::uint64_t unfinished = 0;
    for (const CraftPlanStep& plan_step : steps)
    {
        crafts += plan_step.made;
        if (plan_step.ending == StepEnding::Short)
        {
            ++unfinished;
        }
    }
    std::string out = fmt::format(
        "{} {}, {} {}",
        steps.size(),
        russian_plural(steps.size(), "шаг", "шага", "шагов"),
        crafts,
        russian_plural(crafts, "крафт", "крафта", "крафтов"));
    if (unfinished > 0)
    {
        const std::string_view word = russian_plural(unfinished, "шаг", "шага", "шагов");
        // The participle has to agree with the noun, so it follows the chosen word and not the
        // number: 21 also takes the singular.
        out += fmt::format(" ({} {} не {})", unfinished, word, word == "шаг" ? "доделан" : "доделаны");
    }
    return out;
}

} // namespace ruzad_ived::plugins::craft::run
