/*
 * Drives the craft run state machine by hand: a test builds a record, an event and an observation
 * of the game page, passes them to step_run, and checks the new record and the ordered steps in
 * the returned Turn. Nothing carries over between calls except what a test passes on, so many
 * tests feed turn.record back in or overwrite its phase to reach a later moment. The first group
 * covers single runs and the second covers sequences of plan steps with pause and resume. The last
 * checks validate a sequence before it starts and word its summary.
 */
#include "ruzad_ived/plugins/craft/run.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/state.hpp"

namespace craft_run_test
{

namespace
{

namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
namespace run = ruzad_ived::plugins::craft::run;
using nlohmann::json;

// The workshop recipe behind nearly all the runs here. Its rtype of 4 is what ties it to a
// building: a run started from it records WorkshopBuilding{4}, and a page showing another room
// does not match.
const rc::WorkshopCraft
    BOARD{.recid = 77, .name = "Доска", .source_res_ids = {12}, .source_amounts = {{12, 2000}}, .rtype = 4};

// The mode a run of BOARD is expected to carry, so its values must stay equal to BOARD's. Without
// a value in remaining the run has no count to use up.
cs::RepeatMode board_mode(std::optional<std::uint32_t> remaining)
{
    return cs::RepeatMode{.recid = 77, .source_res_ids = {12}, .source_amounts = {{12, 2000}}, .remaining = remaining};
}

// The default room matches BOARD's rtype. Passing another room leaves the on_workshop flag true,
// so a test that wants the run's workshop off screen has to clear the flag as well.
run::CraftObservation on_workshop(std::uint32_t room = 4)
{
    return run::CraftObservation{
        .workshop = run::CraftPlace::WorkshopWithRoom,
        .room = room,
        .on_workshop = true,
        .on_craft_page = true};
}

// An offer that matches board_mode by recipe id, source and amount, so a run of BOARD picks it
// while it is craftable.
run::RecipeOffer board_offer()
{
    return run::RecipeOffer{
        .name = "Доска",
        .apply = "main.php?get_id=6&act=5&recid=77&rtype=4",
        .sources = {12},
        .recipe_id = 77,
        .amount = 2000,
        .craftable = true};
}

// For checks where the presence or absence of a step matters but its position and contents do not.
template <class S>
std::size_t count_steps(const std::vector<run::CraftStep>& steps)
{
    std::size_t n = 0;
    for (const run::CraftStep& step : steps)
    {
        n += std::holds_alternative<S>(step) ? 1 : 0;
    }
    return n;
}

TEST(CraftRunMachine, a_start_while_the_workshop_cooks_waits_and_submits_nothing)
{
    run::CraftObservation seen = on_workshop();
    // The running cooldown turns the start into a wait of the same 40 seconds. The count stays at
    // 3, since nothing has been made yet.
    seen.cooldown_left = 40;
    const run::Turn turn = run::step_run({}, run::event::RepeatRecorded{.craft = BOARD, .remaining = 3}, seen);
    EXPECT_EQ(turn.record.phase, cs::CraftRunPhase(cs::Cooldown{.mode = board_mode(3)}));
    ASSERT_EQ(turn.steps.size(), 1U);
    EXPECT_EQ(turn.steps[0], run::CraftStep(run::step::ArmRetry{.seconds = 40}));
    // The building is recorded at the start, even though no process has been sent.
    EXPECT_EQ(turn.record.building, rc::CraftBuilding(rc::WorkshopBuilding{.rtype = 4}));
}

TEST(CraftRunMachine, starts_that_change_nothing_or_end_at_once)
{
    // A count of 0 on the workshop: nothing.
    run::Turn turn = run::step_run({}, run::event::RepeatRecorded{.craft = BOARD, .remaining = 0}, on_workshop());
    EXPECT_TRUE(turn.steps.empty());
    EXPECT_TRUE(std::holds_alternative<cs::Idle>(turn.record.phase));

    // An empty selection is ignored.
    turn = run::step_run({}, run::event::CraftAll{}, on_workshop());
    EXPECT_TRUE(turn.steps.empty());

    // Off the workshop: ended, no frame reload.
    turn = run::step_run({}, run::event::CraftAll{.selection = {{12, 1000}}}, run::CraftObservation{});
    // Exactly one step is expected. was_all is true because the start was a CraftAll, although the
    // run never reached a phase that holds that mode.
    ASSERT_EQ(turn.steps.size(), 1U);
    EXPECT_EQ(
        turn.steps[0],
        run::CraftStep(run::step::RunEnded{.reason = cs::CraftEndReason::NotOnCraftPage, .was_all = true}));

    // A start while processing changes nothing.
    const run::CraftRunRecord busy{.phase = cs::Processing{.mode = board_mode(std::nullopt)}};
    turn = run::step_run(busy, run::event::RepeatRecorded{.craft = BOARD}, on_workshop());
    // Comparing the whole record also catches a change to the building or the sequence, not just
    // to the phase.
    EXPECT_EQ(turn.record, busy);
    EXPECT_TRUE(turn.steps.empty());
}

TEST(CraftRunMachine, a_made_craft_counts_down_and_the_timer_finishes_the_count)
{
    // The workshop offers the recipe (after one that is not craftable).
    run::RecipeOffer spent = board_offer();
    // The two offers differ in amount, 1 against 2000, so the amount stored in Applying shows
    // which one was taken.
    spent.craftable = false;
    spent.amount = 1;
    const run::Turn offered = run::step_run(
        {.phase = cs::Processing{.mode = board_mode(1)}},
        run::event::Processed{.outcome = run::process::Recipes{.offers = {spent, board_offer()}}},
        on_workshop());
    // The count is still 1 here: submitting does not use it up, a Made outcome does.
    EXPECT_EQ(
        offered.record.phase,
        cs::CraftRunPhase(cs::Applying{.mode = board_mode(1), .name = "Доска", .amount = 2000}));
    const std::vector<run::CraftStep> applied{
        run::step::Apply{.what = run::step::WorkshopApply{.request = board_offer().apply, .source_ids = {12}}}};
    EXPECT_EQ(offered.steps, applied);

    const run::CraftRunRecord applying{.phase = cs::Applying{.mode = board_mode(1), .name = "Доска", .amount = 2000}};
    run::Turn turn = run::step_run(
        applying,
        run::event::Applied{.outcome = run::apply::Made{.result = "x1", .cooldown = 12}},
        on_workshop());
    // One craft made takes the count from 1 to 0, yet the run still goes through the 12 second
    // cooldown. The end is handled when the timer fires, not in this turn.
    EXPECT_EQ(turn.record.phase, cs::CraftRunPhase(cs::Cooldown{.mode = board_mode(0)}));
    // The log entry comes first and the timer last. The step between them is counted but its kind
    // is left open.
    ASSERT_EQ(turn.steps.size(), 3U);
    EXPECT_EQ(turn.steps[0], run::CraftStep(run::step::LogCraft{.amount = 2000, .name = "Доска", .game_text = "x1"}));
    EXPECT_EQ(turn.steps[2], run::CraftStep(run::step::ArmRetry{.seconds = 12}));

    // The count is used up: on the workshop page the run takes its wide look.
    turn = run::step_run(turn.record, run::event::RetryDue{}, on_workshop());
    EXPECT_EQ(
        turn.record.phase,
        cs::CraftRunPhase(cs::Finishing{.reason = cs::CraftEndReason::Done, .mode = std::nullopt}));
    // The whole list is compared, so a further process or an early RunEnded would fail here. The
    // source id comes from the mode the run had before Finishing.
    EXPECT_EQ(turn.steps, std::vector<run::CraftStep>{run::step::WideLook{.source_ids = {12}}});
}

TEST(CraftRunMachine, parks_by_the_ladder_and_saturates)
{
    struct Case
    {
        // The attempt number before the failure, the one stored with the park, and the wait that
        // goes with it. The first is read from the observation and not from the record.
        std::uint8_t attempt;
        std::uint8_t parked_at;
        std::uint32_t seconds;
    };

    // Attempt 0 parks as 1 for 30 seconds and 1 parks as 2 for 60. From 5 on the rows give 900.
    // The last two rows guard the 8-bit limit: 254 goes up to 255 and 255 stays there, where a
    // plain increment would wrap to 0 and lose the place on the ladder.
    const std::vector<Case> cases = {{0, 1, 30}, {1, 2, 60}, {5, 6, 900}, {254, 255, 900}, {255, 255, 900}};
    for (const Case& c : cases)
    {
        run::CraftObservation seen = on_workshop();
        seen.attempt = c.attempt;
        seen.reject_streak = 3;
        const run::CraftRunRecord applying{.phase = cs::Applying{.mode = board_mode(std::nullopt), .name = "Доска"}};
        const run::Turn turn = run::step_run(applying, run::event::Applied{.outcome = run::apply::Rejected{}}, seen);
        EXPECT_EQ(
            turn.record.phase,
            cs::CraftRunPhase(cs::Retrying{
                .mode = board_mode(std::nullopt),
                .cause = cs::ParkReason::Rejected,
                .attempt = c.parked_at}))
            << int(c.attempt);
        // The cast makes a failure print the attempt as a number, since a std::uint8_t would be
        // streamed as a character.
        EXPECT_EQ(turn.steps, std::vector<run::CraftStep>{run::step::ArmRetry{.seconds = c.seconds}}) << int(c.attempt);
    }
    // The rungs the table above does not reach.
    EXPECT_EQ(run::retry_ladder(3), 120U);
    EXPECT_EQ(run::retry_ladder(4), 300U);
}

TEST(CraftRunMachine, a_failure_parks_by_its_cause_and_an_ended_session_is_named)
{
    const run::CraftRunRecord processing{.phase = cs::Processing{.mode = board_mode(std::nullopt)}};
    const run::CraftRunRecord applying{.phase = cs::Applying{.mode = board_mode(std::nullopt), .name = "Доска"}};

    struct Case
    {
        const char* name;
        run::CraftRunRecord record;
        run::CraftEvent event;
        cs::ParkReason cause;
    };

    // The same two failures are tried from Processing and from Applying. The session_ended flag
    // picks the cause, and the text plays no part in it: with the flag the run parks as
    // SessionEnded, without it as Unavailable.
    const std::vector<Case> cases = {
        {"a process that failed",
         processing,
         run::event::Processed{.outcome = run::process::Failed{.text = "нет"}},
         cs::ParkReason::Unavailable},
        {"a process that met an ended session",
         processing,
         run::event::Processed{.outcome = run::process::Failed{.text = "сессия", .session_ended = true}},
         cs::ParkReason::SessionEnded},
        {"an apply that failed",
         applying,
         run::event::Applied{.outcome = run::apply::Failed{.text = "нет"}},
         cs::ParkReason::Unavailable},
        {"an apply that met an ended session",
         applying,
         run::event::Applied{.outcome = run::apply::Failed{.text = "сессия", .session_ended = true}},
         cs::ParkReason::SessionEnded},
    };
    for (const Case& c : cases)
    {
        const run::Turn turn = run::step_run(c.record, c.event, on_workshop());
        EXPECT_EQ(
            turn.record.phase,
            cs::CraftRunPhase(cs::Retrying{.mode = board_mode(std::nullopt), .cause = c.cause, .attempt = 1}))
            << c.name;
        // The ladder stays armed behind the wait for a login.
        EXPECT_EQ(turn.steps, std::vector<run::CraftStep>{run::step::ArmRetry{.seconds = 30}}) << c.name;
    }
    // One reason has two spellings, snake case from the state module and the enumerator's name
    // from the run module. They are not interchangeable.
    EXPECT_EQ(cs::park_reason_text(cs::ParkReason::SessionEnded), "session_ended");
    EXPECT_EQ(run::park_reason_debug(cs::ParkReason::SessionEnded), "SessionEnded");

    // The session is back: the retry reads the workshop again.
    const run::CraftRunRecord parked{
        .phase = cs::Retrying{.mode = board_mode(std::nullopt), .cause = cs::ParkReason::SessionEnded, .attempt = 1}};
    EXPECT_TRUE(std::holds_alternative<cs::Processing>(
        run::step_run(parked, run::event::RetryDue{}, on_workshop()).record.phase));
}

TEST(CraftRunMachine, an_empty_rack_takes_the_wide_look_for_a_repeat_and_parks_a_craft_all)
{
    const run::CraftRunRecord repeat{.phase = cs::Processing{.mode = board_mode(std::nullopt)}};
    run::CraftObservation seen = on_workshop();
    // The streak of empty replies reaches step_run through the observation, so the test sets it by
    // hand for each turn.
    seen.empty_streak = 1;
    run::Turn turn = run::step_run(repeat, run::event::Processed{.outcome = run::process::Empty{}}, seen);
    // Finishing keeps the mode here, unlike the end of a used-up count, where the mode is empty.
    EXPECT_EQ(
        turn.record.phase,
        cs::CraftRunPhase(cs::Finishing{.reason = cs::CraftEndReason::Exhausted, .mode = board_mode(std::nullopt)}));

    // A craft-all does not take a single empty reply as the end: it parks as Unconfirmed and asks
    // again.
    const cs::AllMode all{.selection = {{12, 1000}}};
    turn = run::step_run(
        {.phase = cs::Processing{.mode = all}},
        run::event::Processed{.outcome = run::process::Empty{}},
        seen);
    EXPECT_EQ(
        turn.record.phase,
        cs::CraftRunPhase(cs::Retrying{.mode = all, .cause = cs::ParkReason::Unconfirmed, .attempt = 1}));

    // The second empty in a row ends the run.
    seen.empty_streak = 2;
    turn = run::step_run(
        {.phase = cs::Processing{.mode = all}},
        run::event::Processed{.outcome = run::process::Empty{}},
        seen);
    EXPECT_TRUE(std::holds_alternative<cs::Idle>(turn.record.phase));
    // Counted rather than compared, because this turn may hold other steps beside the end.
    EXPECT_EQ(count_steps<run::step::RunEnded>(turn.steps), 1U);
}

TEST(CraftRunMachine, cancel_and_captcha)
{
    run::Turn turn = run::step_run(
        {.phase = cs::Finishing{.reason = cs::CraftEndReason::Done}},
        run::event::Cancel{},
        on_workshop());
    // The run was already finishing as Done, but the cancel wins and Cancelled is the reason
    // reported. The building is released in the same turn, so it does not leak into the next run.
    EXPECT_EQ(
        turn.steps.front(),
        run::CraftStep(run::step::RunEnded{.reason = cs::CraftEndReason::Cancelled, .was_all = false}));
    EXPECT_FALSE(turn.record.building);

    const run::CraftRunRecord parked{
        .phase = cs::Retrying{.mode = board_mode(std::nullopt), .cause = cs::ParkReason::Captcha, .attempt = 1}};
    // Once the captcha is gone, the page decides. Off the workshop the run stays parked and only
    // its cause changes to OffPage, with the attempt still 1. On the workshop it goes straight to
    // Processing, without waiting for RetryDue.
    turn = run::step_run(parked, run::event::CaptchaChanged{.active = false}, run::CraftObservation{});
    EXPECT_EQ(
        turn.record.phase,
        cs::CraftRunPhase(
            cs::Retrying{.mode = board_mode(std::nullopt), .cause = cs::ParkReason::OffPage, .attempt = 1}));
    turn = run::step_run(parked, run::event::CaptchaChanged{.active = false}, on_workshop());
    EXPECT_TRUE(std::holds_alternative<cs::Processing>(turn.record.phase));
}

// Both steps make the same recipe, so a change of step shows in the step index and the endings,
// not in the craft. The second bound is fixed at 2, and an empty first bound gives a first step
// that does not end by count.
cs::CraftPlan two_step_plan(std::optional<std::uint32_t> first_bound)
{
    return cs::CraftPlan{
        .id = "s1",
        .name = "Кузня",
        .building = rc::WorkshopBuilding{.rtype = 4},
        .steps = {
            cs::CraftPlanStep{.label = "Доска", .bound = first_bound, .craft = rc::RecordedCraft(BOARD)},
            cs::CraftPlanStep{.label = "Доска", .bound = 2, .craft = rc::RecordedCraft(BOARD)}}};
}

TEST(CraftSequenceRuns, a_bounded_step_exhausted_early_ends_short_and_the_next_begins)
{
    run::Turn turn = run::step_run({}, run::event::RunSequence{.plan = two_step_plan(5)}, on_workshop());
    ASSERT_TRUE(run::sequence_running(turn.record));
    EXPECT_EQ(turn.steps.front(), run::CraftStep(run::step::SequenceStepBegins{.index = 0, .bound = 5}));
    EXPECT_TRUE(std::holds_alternative<cs::Processing>(turn.record.phase));

    run::CraftRunRecord record = turn.record;
    // Stands for three crafts already made out of five. With no offers left, 3 is below the bound
    // of 5, so the step is marked Short and not Done.
    record.sequence->steps[0].made = 3;
    // The workshop offers nothing more: the sequence skips the wide look.
    turn = run::step_run(record, run::event::Processed{.outcome = run::process::Recipes{}}, on_workshop());
    EXPECT_EQ(turn.record.sequence->steps[0].ending, cs::StepEnding::Short);
    EXPECT_EQ(turn.record.sequence->step, 1U);
    EXPECT_EQ(count_steps<run::step::WideLook>(turn.steps), 0U);
    EXPECT_EQ(count_steps<run::step::SequenceStepEnded>(turn.steps), 1U);
    // Moving on to the next step keeps the run going, so the frame is left alone. A pause, by
    // contrast, does reload it.
    EXPECT_EQ(count_steps<run::step::ReloadFrame>(turn.steps), 0U);
    EXPECT_TRUE(std::holds_alternative<cs::Processing>(turn.record.phase));

    // The last step reaches its bound: ended, then the sequence finished.
    record = turn.record;
    // The phase and the plan are set together, as they would stand after the last craft: nothing
    // remaining in the mode, and 2 made against a bound of 2.
    record.phase = cs::Cooldown{.mode = board_mode(0)};
    record.sequence->steps[1].made = 2;
    // on_craft_page is left unset in this observation, so no wide look comes in between and the
    // step and the sequence end in one turn.
    turn = run::step_run(
        record,
        run::event::RetryDue{},
        run::CraftObservation{.workshop = run::CraftPlace::WorkshopWithRoom, .room = 4, .on_workshop = true});
    // A finished sequence stays in the record with its outcome and endings. Its presence alone
    // therefore does not mean that it is running; sequence_running is the question to ask.
    ASSERT_TRUE(turn.record.sequence);
    EXPECT_EQ(turn.record.sequence->outcome, cs::SequenceOutcome::Finished);
    EXPECT_EQ(turn.record.sequence->steps[1].ending, cs::StepEnding::Done);
    // Asserted first because size() is unsigned, and size() - 2 on a shorter list would wrap to a
    // huge index. The step's end has to come before the sequence's end.
    ASSERT_GE(turn.steps.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<run::step::SequenceStepEnded>(turn.steps[turn.steps.size() - 2]));
    EXPECT_TRUE(std::holds_alternative<run::step::SequenceEnded>(turn.steps.back()));
}

TEST(CraftSequenceRuns, refused_starts_pause_resume_and_a_hand_craft)
{
    // On another workshop room the start ends at once.
    run::Turn turn = run::step_run({}, run::event::RunSequence{.plan = two_step_plan(5)}, on_workshop(2));
    EXPECT_FALSE(turn.record.sequence);
    EXPECT_EQ(count_steps<run::step::RunEnded>(turn.steps), 1U);
    // While a run cools down it is ignored.
    const run::CraftRunRecord cooling{.phase = cs::Cooldown{.mode = board_mode(std::nullopt)}};
    turn = run::step_run(cooling, run::event::RunSequence{.plan = two_step_plan(5)}, on_workshop());
    EXPECT_EQ(turn.record, cooling);

    turn = run::step_run({}, run::event::RunSequence{.plan = two_step_plan(std::nullopt)}, on_workshop());
    run::CraftRunRecord record = turn.record;
    // The start leaves the run in Processing. Putting it in Cooldown places the pause between two
    // crafts, where it can be noted but has no process to hold back yet.
    record.phase = cs::Cooldown{.mode = board_mode(std::nullopt)};
    turn = run::step_run(record, run::event::PauseSequence{}, on_workshop());
    EXPECT_EQ(turn.record.sequence->pause, cs::SequencePause::Requested);
    // The timer brings the next process: the pause takes effect instead.
    turn = run::step_run(turn.record, run::event::RetryDue{}, on_workshop());
    EXPECT_EQ(turn.record.sequence->pause, cs::SequencePause::Paused);
    EXPECT_TRUE(std::holds_alternative<cs::Idle>(turn.record.phase));
    EXPECT_EQ(count_steps<run::step::Process>(turn.steps), 0U);
    // The step carries the plan exactly as the record now holds it, with pause already set to
    // Paused, so it has to be built after that change.
    EXPECT_EQ(turn.steps.back(), run::CraftStep(run::step::SequencePaused{.plan = *turn.record.sequence}));
    EXPECT_EQ(count_steps<run::step::ReloadFrame>(turn.steps), 1U);
    EXPECT_FALSE(turn.record.building);

    // Paused: only resume and cancel act; resuming off the workshop parks
    // without a building, and on the plan's room takes it.
    const run::CraftRunRecord paused = turn.record;
    EXPECT_EQ(
        run::step_run(paused, run::event::ResumeSequence{}, on_workshop()).record.building,
        rc::CraftBuilding(rc::WorkshopBuilding{.rtype = 4}));
    EXPECT_FALSE(run::step_run(paused, run::event::ResumeSequence{}, on_workshop(2)).record.building);
    // A timer that was still armed when the pause took effect may fire later. It must leave the
    // paused record untouched, or the sequence would start again by itself.
    turn = run::step_run(paused, run::event::RetryDue{}, on_workshop());
    EXPECT_EQ(turn.record, paused);
    turn = run::step_run(paused, run::event::ResumeSequence{}, run::CraftObservation{});
    // Resuming leaves the pause even without a workshop in view: the run parks as OffPage at
    // attempt 1 and tries again in 30 seconds.
    EXPECT_EQ(
        turn.record.phase,
        cs::CraftRunPhase(
            cs::Retrying{.mode = board_mode(std::nullopt), .cause = cs::ParkReason::OffPage, .attempt = 1}));
    EXPECT_EQ(turn.steps.back(), run::CraftStep(run::step::ArmRetry{.seconds = 30}));
    EXPECT_FALSE(turn.record.building);

    // A hand craft while the sequence waits in Retrying interrupts it.
    turn = run::step_run(turn.record, run::event::CraftAll{.selection = {{12, 1000}}}, on_workshop());
    // The interrupted sequence stays in the record beside the new craft-all run. Its end is the
    // first step, so it is reported before anything the new run does.
    EXPECT_EQ(turn.record.sequence->outcome, cs::SequenceOutcome::Interrupted);
    EXPECT_TRUE(std::holds_alternative<run::step::SequenceEnded>(turn.steps.front()));
    EXPECT_TRUE(std::holds_alternative<cs::Processing>(turn.record.phase));
}

TEST(CraftSequenceRuns, a_pause_requested_as_a_step_ends_takes_effect_on_the_next_step)
{
    run::Turn turn = run::step_run({}, run::event::RunSequence{.plan = two_step_plan(2)}, on_workshop());
    // The state just after the second of two crafts, with a pause asked for during the cooldown.
    run::CraftRunRecord record = turn.record;
    record.phase = cs::Cooldown{.mode = board_mode(0)};
    record.sequence->steps[0].made = 2;
    record.sequence->pause = cs::SequencePause::Requested;
    // The timer ends the first step (off the craft page: no wide look); the
    // next step's first process is held back.
    turn = run::step_run(
        record,
        run::event::RetryDue{},
        run::CraftObservation{.workshop = run::CraftPlace::WorkshopWithRoom, .room = 4, .on_workshop = true});
    ASSERT_TRUE(turn.record.sequence);
    // The index moves on before the pause takes hold. A later resume therefore begins with step 1
    // and does not repeat the finished step 0.
    EXPECT_EQ(turn.record.sequence->step, 1U);
    EXPECT_EQ(turn.record.sequence->steps[0].ending, cs::StepEnding::Done);
    EXPECT_EQ(turn.record.sequence->pause, cs::SequencePause::Paused);
    EXPECT_TRUE(std::holds_alternative<cs::Idle>(turn.record.phase));
    // One turn closes the first step, opens the second and pauses, so the process that normally
    // opens a step must be missing here.
    EXPECT_EQ(count_steps<run::step::Process>(turn.steps), 0U);
    EXPECT_EQ(count_steps<run::step::ReloadFrame>(turn.steps), 1U);
    EXPECT_EQ(turn.steps.back(), run::CraftStep(run::step::SequencePaused{.plan = *turn.record.sequence}));
}

TEST(CraftSequenceRuns, a_step_that_ends_off_its_workshop_opens_the_next_without_a_building)
{
    run::Turn turn = run::step_run({}, run::event::RunSequence{.plan = two_step_plan(2)}, on_workshop());
    run::CraftRunRecord record = turn.record;
    record.phase = cs::Cooldown{.mode = board_mode(0)};
    record.sequence->steps[0].made = 2;
    // The game shows another room, so this run's workshop is not on screen.
    run::CraftObservation elsewhere = on_workshop(2);
    // Cleared by hand, because on_workshop(2) changes the room but keeps this flag set.
    elsewhere.on_workshop = false;
    turn = run::step_run(record, run::event::RetryDue{}, elsewhere);
    ASSERT_TRUE(turn.record.sequence);
    EXPECT_EQ(turn.record.sequence->step, 1U);
    EXPECT_TRUE(std::holds_alternative<cs::Retrying>(turn.record.phase));
    // The first step's building must not be carried over. The new step waits in Retrying and has
    // no building until its own workshop is seen.
    EXPECT_FALSE(turn.record.building);
}

TEST(CraftSequenceRuns, the_wire_form_carries_every_event)
{
    const cs::CraftPlan plan = two_step_plan(5);
    // Writes a message and reads it back, so a field missing on either side shows up as a plan
    // that differs.
    const auto read = run::read_craft_event(run::run_sequence_message(plan));
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<run::event::RunSequence>(*read).plan, plan);
    EXPECT_EQ(
        run::read_craft_event(run::repeat_recorded_message(BOARD, 4)),
        std::optional<run::CraftEvent>(run::event::RepeatRecorded{.craft = BOARD, .remaining = 4}));
    EXPECT_EQ(
        run::read_craft_event(run::failed_process_message("нет")),
        std::optional<run::CraftEvent>(run::event::Processed{.outcome = run::process::Failed{.text = "нет"}}));
    // An event without data travels as a bare string. One with data is an object whose single key
    // is the event's name.
    EXPECT_EQ(run::read_craft_event(json("Cancel")), std::optional<run::CraftEvent>(run::event::Cancel{}));
    // Amounts on the wire are fractional and are stored as whole thousandths: 1.5 becomes 1500,
    // and the 1000 used in the other tests is one unit.
    EXPECT_EQ(
        run::read_craft_event(json{{"CraftAll", json::array({json::array({12, 1.5})})}}),
        std::optional<run::CraftEvent>(run::event::CraftAll{.selection = {{12, 1500}}}));
    // An unknown name and a payload of the wrong type both give an empty optional instead of an
    // exception.
    EXPECT_FALSE(run::read_craft_event(json("Frobnicate")));
    EXPECT_FALSE(run::read_craft_event(json{{"RepeatRecorded", {{"craft", 5}}}}));
}

// One recipe for each way a building can match: c1 is tied to workshop 4, c2 belongs to the dwarf
// building, and c3 is a workshop recipe without an rtype.
std::vector<rc::SavedCraft> library()
{
    return {
        rc::SavedCraft{.id = "c1", .name = "Доска", .craft = BOARD},
        rc::SavedCraft{
            .id = "c2",
            .name = "Кирка",
            .craft = rc::DwarfCraft{.category = 3, .recipe_id = 41, .name = "Кирка"}},
        rc::SavedCraft{
            .id = "c3",
            .name = "Брус",
            .craft = rc::WorkshopCraft{.recid = 9, .name = "Брус", .source_res_ids = {1}, .rtype = std::nullopt}}};
}

TEST(CraftSequenceChecks, the_first_failure_is_the_answer)
{
    const rc::CraftBuilding sawmill = rc::WorkshopBuilding{.rtype = 4};

    struct Case
    {
        std::vector<rc::SequenceStep> steps;
        rc::CraftBuilding building;
        // Empty when the sequence is accepted, otherwise the message for the player.
        std::optional<std::string> expected;
    };

    // Several rows break more than one rule to pin the order of the checks. The 21 steps also have
    // a missing recipe and a zero count, yet the length is reported; 20 steps still pass. A
    // missing recipe with count 0 reports the count, so that is checked before the lookup. Ids are
    // case-sensitive, as "C1" is not found. A recipe without an rtype fits workshop 4. Step
    // numbers in the messages start at 1, and a good first step does not hide a bad second one.
    const std::vector<Case> cases = {
        {{}, sawmill, "Добавьте хотя бы один шаг"},
        {std::vector<rc::SequenceStep>(21, rc::SequenceStep{.recipe = "missing", .count = 0}),
         sawmill,
         "Не больше 20 шагов"},
        {std::vector<rc::SequenceStep>(20, rc::SequenceStep{.recipe = "c1"}), sawmill, std::nullopt},
        {{{.recipe = "c1"}, {.recipe = "c1", .count = 0}}, sawmill, "Шаг 2: количество должно быть больше нуля"},
        {{{.recipe = "missing", .count = 0}}, sawmill, "Шаг 1: количество должно быть больше нуля"},
        {{{.recipe = "c1"}, {.recipe = "C1"}}, sawmill, "Шаг 2: рецепт не найден"},
        {{{.recipe = "c3"}}, sawmill, std::nullopt},
        {{{.recipe = "c1"}}, rc::WorkshopBuilding{.rtype = 5}, "Шаг 1: рецепт «Доска» из другой мастерской"},
        {{{.recipe = "c2"}, {.recipe = "c1"}}, rc::DwarfBuilding{}, "Шаг 2: рецепт «Доска» из другой мастерской"},
        {{{.recipe = "c2"}}, sawmill, "Шаг 1: рецепт «Кирка» из другой мастерской"},
    };
    const std::vector<rc::SavedCraft> saved = library();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // The index is printed because the rows have no names of their own.
        EXPECT_EQ(run::validate_craft_sequence(cases[i].steps, cases[i].building, saved), cases[i].expected)
            << "case " << i;
    }
}

TEST(CraftSequenceChecks, the_summary_counts_steps_crafts_and_short_steps)
{
    // Builds n steps with the same made count and marks the first short_ones of them as Short.
    auto steps_of = [](std::size_t n, std::uint32_t made_each, std::size_t short_ones) {
        std::vector<cs::CraftPlanStep> steps(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            steps[i].made = made_each;
            if (i < short_ones)
            {
                steps[i].ending = cs::StepEnding::Short;
            }
        }
        return steps;
    };

    struct Case
    {
        std::vector<cs::CraftPlanStep> steps;
        std::string expected;
    };

    // Twelve steps of 8 make 96, and raising the first to 16 adds the missing 8. The total has to
    // end in 4 without being a teen, to call for the form "крафта".
    std::vector<cs::CraftPlanStep> twelve = steps_of(12, 8, 0);
    twelve[0].made = 16; // 104 in all
    // The totals cover the Russian plural forms: 21 takes the singular, 2 and 104 the form for a
    // few, 0 and 11 the form for many, with 11 an exception to the rule for a final 1. The bracket
    // appears when at least one step is short, and its verb is singular for exactly one. Crafts
    // made in short steps still count, as in the row with 11.
    const std::vector<Case> cases = {
        {steps_of(1, 21, 0), "1 шаг, 21 крафт"},
        {twelve, "12 шагов, 104 крафта"},
        {steps_of(0, 0, 0), "0 шагов, 0 крафтов"},
        {steps_of(2, 1, 1), "2 шага, 2 крафта (1 шаг не доделан)"},
        {steps_of(3, 0, 3), "3 шага, 0 крафтов (3 шага не доделаны)"},
        {steps_of(11, 1, 11), "11 шагов, 11 крафтов (11 шагов не доделаны)"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(run::sequence_run_summary(c.steps), c.expected);
    }
}

} // namespace

} // namespace craft_run_test
