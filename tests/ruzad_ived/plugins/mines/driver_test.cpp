// The mine walker's commands, pages, timers, settings and captcha: tables of
// (walker fields, event) → (fields, effects) over a small ASCII level.

#include "ruzad_ived/plugins/mines/driver.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/plugins/mines/walker_support.hpp"

namespace mine_driver_test
{

namespace
{

using namespace ruzad_ived::plugins::mines::driver;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace ajax = ruzad_ived::plugins::mines::ajax;
using mine_test::page_at;
using mine_test::PG_ID;
using mine_test::text;

// (0,0)-(3,0) in a row, with a dead end under each end.
const atlas::MineAtlas& corridor()
{
    // Each `o` is a cell and each dash or bar a tunnel, so text columns 0, 2, 4, 6 become x 0 to 3
    // and text rows 0 and 2 become y 0 and 1. Nothing is drawn at (1,1), which is why the tests
    // use it as an impassable target. The 9 and the 1 come back as `mine_id` and `level` in
    // `walker.place`.
    static const atlas::MineAtlas mines = {mine_test::ascii_level(
        {
            "o-o-o-o",
            "|     |",
            "o     o",
        },
        9,
        1)};
    return mines;
}

// The corridor atlas holds exactly one level, so `front()` is valid and pages built from it belong
// to the level the walker plans on.
const atlas::MineLevel& level()
{
    return corridor().front();
}

constexpr MineCoord A{1, 0};
constexpr MineCoord B{2, 0};
constexpr MineCoord C{3, 0};
// A route leaves out the cell the walker stands on: from (0,0) the first entry is already the
// neighbour A. An index into it names the cell to step to next or, in `Stepping`, the cell of the
// step in flight.
const MineRoute ROUTE = {A, B, C};

// A walker that has read the page at (0,0).
MineWalker at_start(std::uint16_t cooldown = 0)
{
    // The page goes through `handle` instead of filling fields by hand, so the codes, page id and
    // place are those the walker itself reads from a page.
    MineWalker walker(corridor());
    (void)walker.handle(event::Page{page_at(level(), 0, 0, {.cooldown = cooldown})});
    // Forced, so that a test begins in `Idle` whatever phase the page led to. Tests that need
    // another phase overwrite it afterwards.
    walker.phase = phase::Idle{};
    return walker;
}

// One table row: `given` adjusts a walker from `at_start`, `event` is handled once, and `phase`
// and `effects` are what must come out. Other walker fields are not compared, so a test about a
// streak or a flag has to check it on a walker of its own.
struct Case
{
    std::string name;
    // Runs after the start page and before the event. It writes fields directly, so a row can
    // begin in a state without replaying the events that lead there.
    std::function<void(MineWalker&)> given;
    MineEvent event;
    MinePhase phase;
    // Compared as a whole: a missing effect fails the row, and so does an extra `PublishState`. An
    // empty list means the event must pass silently.
    MineEffects effects;
};

// Builds a new walker for each row, so no state leaks between rows and their order does not
// matter. The checks are EXPECT, not ASSERT, so one failing row does not hide the results of the
// rest.
void run(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        auto walker = at_start();
        c.given(walker);
        const auto effects = walker.handle(c.event);
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, c.effects) << c.name << ": " << text(effects);
    }
}

// For rows that start from the plain `at_start` walker: idle at (0,0), codes read, no cooldown.
const auto nothing = [](MineWalker&) {
};

// Two kinds of failure are kept apart. A refusal gives `Failed` alone and leaves the phase as it
// was, while a planning failure also moves to `Error` and therefore publishes the new state.
TEST(MineWalkerCommands, walk_to_plans_shows_and_refuses_while_busy)
{
    const std::string busy = "Дождитесь завершения шага";
    const std::string no_mine = "Нет данных шахты — откройте страницу рудника";
    run({
        {"plans a route on the level",
         nothing,
         event::WalkTo{3, 0},
         phase::Planned{ROUTE, 0},
         {effect::PublishState{}}},
        {"keeps the pending cooldown",
         [](MineWalker& w) { w.phase = phase::IdleCooldown{6}; },
         event::WalkTo{3, 0},
         phase::Planned{ROUTE, 6},
         {effect::PublishState{}}},
        {"to its own cell shows no route", nothing, event::WalkTo{0, 0}, phase::Idle{}, {effect::PublishState{}}},
        {"to its own cell keeps the cooldown",
         [](MineWalker& w) {
             // `Cooldown` does not count as busy, since no step is in flight between steps. The
             // new command replaces the route, but the 4 seconds left carry over into
             // `IdleCooldown`.
             w.phase = phase::Cooldown{ROUTE, 1, 4};
         },
         event::WalkTo{0, 0},
         phase::IdleCooldown{4},
         {effect::PublishState{}}},
        {"refused while stepping",
         [](MineWalker& w) {
             // A step is in flight here, so the command must leave both the route and the index
             // untouched.
             w.phase = phase::Stepping{ROUTE, 0};
         },
         event::WalkTo{3, 0},
         phase::Stepping{ROUTE, 0},
         {effect::Failed{busy}}},
        {"busy is told before the missing page",
         [](MineWalker& w) {
             // Both reasons to refuse hold at once in this row, so the expected text fixes the
             // order of the checks: phase first, page codes second.
             w.codes.reset();
             w.phase = phase::Digging{};
         },
         event::WalkTo{3, 0},
         phase::Digging{},
         {effect::Failed{busy}}},
        {"refused without a mine page",
         [](MineWalker& w) { w.codes.reset(); },
         event::WalkTo{3, 0},
         phase::Idle{},
         {effect::Failed{no_mine}}},
        {"a cell off the tunnels fails",
         nothing,
         event::WalkTo{1, 1},
         phase::Error{"клетка назначения непроходима"},
         {effect::Failed{"клетка назначения непроходима"}, effect::PublishState{}}},
        {"to the current level is a walk on it",
         nothing,
         event::WalkToLevel{3, 0, 1},
         phase::Planned{ROUTE, 0},
         {effect::PublishState{}}},
        {"to another level is refused during the scan",
         [](MineWalker& w) { w.scan_active = true; },
         event::WalkToLevel{3, 0, 2},
         phase::Idle{},
         {effect::Failed{"Маршрут на другой уровень недоступен во время разведки"}}},
    });
}

TEST(MineWalkerCommands, walk_to_clears_the_streaks_and_the_journey)
{
    auto walker = at_start();
    walker.journey = JourneyMode::Planned;
    // The counters and flags start away from their reset values; otherwise the checks below would
    // pass even if `WalkTo` cleared nothing.
    walker.tired_streak = 3;
    walker.wait_ticks = 9;
    walker.equip_fail_streak = 2;
    walker.error_streak = 4;
    walker.torch_tried = true;
    (void)walker.handle(event::WalkTo{3, 0});
    EXPECT_EQ(walker.journey, JourneyMode::Off);
    EXPECT_EQ(walker.tired_streak, 0);
    EXPECT_EQ(walker.wait_ticks, 0);
    EXPECT_EQ(walker.equip_fail_streak, 0);
    EXPECT_EQ(walker.error_streak, 0);
    EXPECT_FALSE(walker.torch_tried);
}

TEST(MineWalkerCommands, start_resume_and_cancel_by_phase)
{
    run({
        {"start while idle does nothing", nothing, event::StartWalk{}, phase::Idle{}, {}},
        {"start sends the first step",
         [](MineWalker& w) {
             // Index 0 is A at (1,0), one cell right of the start, so the step goes `Right` with
             // the page's code for that direction, "r", and the page id.
             w.phase = phase::Planned{ROUTE, 0};
         },
         event::StartWalk{},
         phase::Stepping{ROUTE, 0},
         {effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}},
        {"start under a cooldown waits for its wake",
         [](MineWalker& w) {
             // The 3 seconds move from the plan into `Cooldown` with the index at 0. No `Wake`
             // effect is expected here; the walk goes on when `WaitElapsed` arrives.
             w.phase = phase::Planned{ROUTE, 3};
         },
         event::StartWalk{},
         phase::Cooldown{ROUTE, 0, 3},
         {effect::PublishState{}}},
        {"start under a captcha holds the walk",
         [](MineWalker& w) {
             // Starting under a captcha is not refused: the route and index are held in
             // `PausedCaptcha`, and the step goes out once the captcha is reported off.
             w.phase = phase::Planned{ROUTE, 0};
             w.captcha = true;
         },
         event::StartWalk{},
         phase::PausedCaptcha{ROUTE, 0},
         {effect::PublishState{}}},
        {"resume only after a refusal",
         [](MineWalker& w) {
             // Resuming is no way to skip a wait: the 2 seconds stay, no step is sent and nothing
             // is published.
             w.phase = phase::Cooldown{ROUTE, 1, 2};
         },
         event::ResumeWalk{},
         phase::Cooldown{ROUTE, 1, 2},
         {}},
        {"resume retries the refused step",
         [](MineWalker& w) {
             // The index stays at 0, so the step that was refused is sent again rather than
             // skipped. A streak of 5 earlier errors does not stop a retry asked for by command.
             w.phase = phase::PausedError{ROUTE, 0, "нельзя"};
             w.error_streak = 5;
         },
         event::ResumeWalk{},
         phase::Stepping{ROUTE, 0},
         {effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}},
        {"cancel in Stepping halts on the step in flight",
         [](MineWalker& w) {
             // Index 1 means the step to B is already on its way and cannot be taken back. B
             // therefore becomes the halt target, and only C, the part after it, is kept as the
             // rest.
             w.phase = phase::Stepping{ROUTE, 1};
         },
         event::CancelWalk{},
         phase::Halting{B, {C}},
         {effect::PublishState{}}},
        {"cancel in Cooldown keeps the cells left",
         [](MineWalker& w) {
             // No step is in flight, so the cell at the index has not been entered yet and belongs
             // to what is left: index 1 keeps {B, C}, where the same index in `Stepping` keeps
             // only {C} as the rest.
             w.phase = phase::Cooldown{ROUTE, 1, 4};
         },
         event::CancelWalk{},
         phase::Planned{{B, C}, 4},
         {effect::PublishState{}}},
        {"cancel in Cooldown before the last cell",
         [](MineWalker& w) {
             // The upper edge of the same slice: index 2 is the last cell, and the remaining plan
             // still holds it instead of coming out empty.
             w.phase = phase::Cooldown{ROUTE, 2, 4};
         },
         event::CancelWalk{},
         phase::Planned{{C}, 4},
         {effect::PublishState{}}},
        {"cancel of a plan keeps its cooldown",
         [](MineWalker& w) {
             // Cancelling a plan drops the route but not the wait. Cancelling a walk in `Cooldown`
             // twice thus goes first to `Planned` with the cells left, then to `IdleCooldown` with
             // the same seconds.
             w.phase = phase::Planned{ROUTE, 5};
         },
         event::CancelWalk{},
         phase::IdleCooldown{5},
         {effect::PublishState{}}},
        {"cancel leaves a ride alone",
         [](MineWalker& w) { w.phase = phase::Riding{true}; },
         event::CancelWalk{},
         phase::Riding{true},
         {effect::PublishState{}}},
        {"cancel of a refusal",
         [](MineWalker& w) {
             w.phase = phase::PausedError{ROUTE, 0, "нельзя"};
         },
         event::CancelWalk{},
         phase::Idle{},
         {effect::PublishState{}}},
    });
}

TEST(MineWalkerCommands, elevator_needs_a_still_walker_and_a_ride_code)
{
    run({
        {"refused while walking even on a lift",
         [](MineWalker& w) {
             // The ride code is present, so the refusal can only come from the phase. Unlike
             // `WalkTo`, the lift treats `Cooldown` as moving.
             w.codes->elevup_vcode = "eu";
             w.phase = phase::Cooldown{ROUTE, 0, 2};
         },
         event::Elevator{true},
         phase::Cooldown{ROUTE, 0, 2},
         {effect::Failed{"Лифт недоступен во время движения"}}},
        {"refused under a captcha",
         [](MineWalker& w) {
             // Code and phase would both allow the ride here, which leaves the captcha as the sole
             // reason for the refusal.
             w.codes->elevup_vcode = "eu";
             w.captcha = true;
         },
         event::Elevator{true},
         phase::Idle{},
         {effect::Failed{"Сначала пройдите проверку капчи"}}},
        {"refused on a cell without the ride",
         [](MineWalker& w) { w.codes->elevup_vcode = "eu"; },
         event::Elevator{false},
         phase::Idle{},
         {effect::Failed{"Лифт недоступен на этой клетке"}}},
        {"rides from a plan",
         [](MineWalker& w) {
             // `false` is the ride down and takes `elevdown_vcode`; the row above shows that a
             // code for the way up does not serve for it. Neither a plan nor a planned journey
             // blocks the ride, and `Riding` carries no route along.
             w.codes->elevdown_vcode = "ed";
             w.phase = phase::Planned{ROUTE, 0};
             w.journey = JourneyMode::Planned;
         },
         event::Elevator{false},
         phase::Riding{false},
         {effect::Elevator{false, PG_ID, "ed"}, effect::PublishState{}}},
    });
}

TEST(MineWalkerPage, reads_the_codes_and_the_place)
{
    // Built without `at_start`, so the values checked below can come from this one page alone.
    MineWalker walker(corridor());
    auto page = page_at(level(), 2, 0, {.elevup = "", .elevdown = "ed", .digg = "dg"});
    // A second digg button with a code does not win over the first one.
    page.buttons.push_back(ruzad_ived::plugins::mines::parser::make_mine_page_button("digg", "x", "late"));
    (void)walker.handle(event::Page{page});
    // ASSERT, because the lines below dereference the optional and must not run when it is empty.
    ASSERT_TRUE(walker.codes);
    // The directions are stored in the order up, down, left, right.
    EXPECT_EQ(walker.codes->dir_vcodes, (std::array<std::string, 4>{"u", "d", "l", "r"}));
    EXPECT_EQ(walker.codes->elevup_vcode, "");
    EXPECT_EQ(walker.codes->elevdown_vcode, "ed");
    EXPECT_EQ(walker.codes->digg_vcode, "dg");
    EXPECT_EQ(walker.codes->pg_id, PG_ID);
    EXPECT_EQ(walker.place, (MinePlace{.x = 2, .y = 0, .mine_id = 9, .level = 1}));
}

// A page is taken as the truth about where the walker stands. The old route gives only its
// destination, and the path is planned afresh from the page's cell, so {B, C} seen from (0,0)
// becomes {A, B, C} with the index back at 0.
TEST(MineWalkerPage, replans_toward_the_destination_it_held)
{
    struct PageCase
    {
        std::string name;
        MinePhase before;
        std::uint16_t cooldown;
        MinePhase phase;
        MineEffects effects;
    };

    // The destination is the last cell of a route, the last cell of the rest in `Halting`, or
    // `dest` in `WaitingPage`. The old phase then decides what happens with the new route:
    // `Planned` and `Halting` only show it, while `Stepping` walks on at once, or after a `Wake`
    // if the page brings a cooldown.
    const std::vector<PageCase> cases = {
        {"a plan is planned again from the page's cell",
         phase::Planned{{B, C}, 0},
         0,
         phase::Planned{ROUTE, 0},
         {effect::PublishState{}}},
        {"a step in flight walks on at once",
         phase::Stepping{{B, C}, 0},
         0,
         phase::Stepping{ROUTE, 0},
         {effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}},
        {"a step in flight waits out the page's cooldown",
         phase::Stepping{{B, C}, 0},
         7,
         phase::Cooldown{ROUTE, 0, 7},
         {effect::Wake{7}, effect::PublishState{}}},
        {"already on the destination of a resumed walk",
         phase::WaitingPage{{0, 0}, true},
         0,
         phase::Idle{},
         {effect::Arrived{}, effect::PublishState{}}},
        {"already there during a cooldown reports later",
         phase::WaitingPage{{0, 0}, true},
         5,
         phase::IdleCooldown{5},
         {effect::Wake{5}, effect::PublishState{}}},
        {"a halted walk shows what was left",
         phase::Halting{B, {C}},
         0,
         phase::Planned{ROUTE, 0},
         {effect::PublishState{}}},
        {"an unreachable destination fails",
         phase::WaitingPage{{1, 1}, true},
         0,
         phase::Error{"клетка назначения непроходима"},
         {effect::Failed{"клетка назначения непроходима"}, effect::PublishState{}}},
    };
    for (const auto& c : cases)
    {
        // `run` does not fit here, as it would read a page at (0,0) before the phase is set. This
        // walker meets its first page with the phase already in place.
        MineWalker walker(corridor());
        walker.phase = c.before;
        const auto effects = walker.handle(event::Page{page_at(level(), 0, 0, {.cooldown = c.cooldown})});
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, c.effects) << c.name << ": " << text(effects);
    }
}

TEST(MineWalkerPage, arrival_during_a_cooldown_comes_at_the_wake)
{
    MineWalker walker(corridor());
    // The walk's destination is the very cell the page reports, so it is over on arrival, but the
    // 5 seconds put off the `Arrived` effect and `arrival_pending` remembers it.
    walker.phase = phase::WaitingPage{{0, 0}, true};
    (void)walker.handle(event::Page{page_at(level(), 0, 0, {.cooldown = 5})});
    EXPECT_TRUE(walker.arrival_pending);
    // A captcha change keeps the pending arrival; a command would drop it.
    (void)walker.handle(event::Captcha{true});
    (void)walker.handle(event::Captcha{false});
    EXPECT_TRUE(walker.arrival_pending);
    const auto effects = walker.handle(event::WaitElapsed{});
    EXPECT_EQ(effects, (MineEffects{effect::Arrived{}, effect::PublishState{}})) << text(effects);
    // Cleared together with the report, so one walk's arrival is not left over for a later wake.
    EXPECT_FALSE(walker.arrival_pending);
    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}});

    // Set by hand, because the wake above has used up the pending arrival. `StartWalk` has no
    // planned route here, yet it still counts as a command and drops the arrival.
    walker.phase = phase::IdleCooldown{5};
    walker.arrival_pending = true;
    (void)walker.handle(event::StartWalk{});
    EXPECT_FALSE(walker.arrival_pending);
}

TEST(MineWalkerPage, a_page_outside_the_mine_drops_the_codes)
{
    auto walker = at_start();
    walker.phase = phase::WaitingPage{C, true};
    auto outside = page_at(level(), 0, 0);
    // Level 0 makes this a page outside the mine, although its cell is still (0,0).
    outside.level = 0;
    // Without a journey the walk keeps waiting for C through the foreign page. With the journey in
    // `Walking`, as in the second half, the same page ends both the wait and the journey.
    EXPECT_EQ(walker.handle(event::Page{outside}), (MineEffects{effect::PublishState{}}));
    EXPECT_FALSE(walker.codes);
    EXPECT_EQ(walker.phase, MinePhase{(phase::WaitingPage{C, true})});

    walker = at_start();
    walker.phase = phase::WaitingPage{C, true};
    walker.journey = JourneyMode::Walking;
    (void)walker.handle(event::Page{outside});
    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}});
    EXPECT_EQ(walker.journey, JourneyMode::Off);
}

TEST(MineWalkerPage, page_left_waits_for_the_mine_again)
{
    struct LeftCase
    {
        std::string name;
        MinePhase before;
        MinePhase after;
    };

    // The destination is the end of the route whatever the index. `resume` is true where a walk
    // was under way and false for a mere plan. An empty plan has no last cell to wait for and
    // falls to `Idle`, and so does a dig, even one that holds a route.
    const std::vector<LeftCase> cases = {
        {"a plan", phase::Planned{ROUTE, 0}, phase::WaitingPage{C, false}},
        {"an empty plan", phase::Planned{{}, 0}, phase::Idle{}},
        {"a step", phase::Stepping{ROUTE, 1}, phase::WaitingPage{C, true}},
        {"a refusal", phase::PausedError{ROUTE, 1, "x"}, phase::WaitingPage{C, true}},
        {"a torch equip", phase::EquipingTorch{B}, phase::WaitingPage{B, true}},
        {"a cooldown is forgotten", phase::IdleCooldown{9}, phase::Idle{}},
        {"a dig", phase::Digging{ROUTE}, phase::Idle{}},
    };
    for (const auto& c : cases)
    {
        auto walker = at_start();
        walker.phase = c.before;
        // Raised beforehand so that the checks can see the reset: leaving the page allows the
        // pickaxe and the torch to be tried again.
        walker.pickaxe_tried = true;
        walker.torch_tried = true;
        EXPECT_EQ(walker.handle(event::PageLeft{}), (MineEffects{effect::PublishState{}})) << c.name;
        EXPECT_EQ(walker.phase, c.after) << c.name << ": " << text(walker.phase);
        EXPECT_FALSE(walker.codes) << c.name;
        EXPECT_FALSE(walker.pickaxe_tried) << c.name;
        EXPECT_FALSE(walker.torch_tried) << c.name;
    }
}

TEST(MineWalkerPage, not_in_mine_stops_automatic_mining_or_the_waiting_walk)
{
    // One walker goes through three events in a row, and each relies on the one before. Automatic
    // mining is stopped first, and only with it off does the waiting walk get its own failure
    // text.
    MineWalker walker(corridor());
    walker.auto_mine = true;
    EXPECT_EQ(
        walker.handle(event::NotInMine{}),
        (MineEffects{effect::Stop{stop::NotInMine{}}, effect::PublishState{}}));
    EXPECT_FALSE(walker.auto_mine);

    walker.phase = phase::WaitingPage{C, true};
    EXPECT_EQ(
        walker.handle(event::NotInMine{}),
        (MineEffects{effect::Failed{"Маршрут по шахте остановлен: вы не в шахте."}, effect::PublishState{}}));
    // By now there is neither automatic mining nor a waiting walk to stop, so a repeated event
    // must stay silent instead of repeating the message.
    EXPECT_EQ(walker.handle(event::NotInMine{}), MineEffects{});
}

TEST(MineWalkerTimers, wait_elapsed_by_phase)
{
    run({
        {"a cooldown before the walk ends",
         [](MineWalker& w) {
             // The end of the wait only clears the seconds. A plan is not a started walk, so no
             // step may go out until `StartWalk`.
             w.phase = phase::Planned{ROUTE, 3};
         },
         event::WaitElapsed{},
         phase::Planned{ROUTE, 0},
         {effect::PublishState{}}},
        {"a plan without cooldown",
         [](MineWalker& w) {
             w.phase = phase::Planned{ROUTE, 0};
         },
         event::WaitElapsed{},
         phase::Planned{ROUTE, 0},
         {}},
        {"the cooldown between steps sends the next",
         [](MineWalker& w) {
             // The index is the same before and after: waking sends the step to the cell at index
             // 0 and does not count it as done.
             w.phase = phase::Cooldown{ROUTE, 0, 3};
         },
         event::WaitElapsed{},
         phase::Stepping{ROUTE, 0},
         {effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}},
        {"a captcha holds the next step",
         [](MineWalker& w) {
             w.phase = phase::Cooldown{ROUTE, 0, 3};
             w.captcha = true;
         },
         event::WaitElapsed{},
         phase::PausedCaptcha{ROUTE, 0},
         {effect::PublishState{}}},
        {"surfacing asks for a reload",
         [](MineWalker& w) { w.phase = phase::Surfacing{10}; },
         event::WaitElapsed{},
         phase::Idle{},
         {effect::Resync{}, effect::PublishState{}}},
        {"a step in flight ignores it",
         [](MineWalker& w) {
             // A wake that comes while a step is in flight must not send the step a second time.
             w.phase = phase::Stepping{ROUTE, 0};
         },
         event::WaitElapsed{},
         phase::Stepping{ROUTE, 0},
         {}},
    });
}

TEST(MineWalkerSettings, auto_mine_torch_and_captcha_switches)
{
    run({
        {"auto mine without a mine page asks to return",
         [](MineWalker& w) { w.codes.reset(); },
         event::SetAutoMine{true},
         phase::Idle{},
         {effect::AutoReturn{}, effect::PublishState{}}},
        {"auto mine on a cell with a dig starts it",
         [](MineWalker& w) { w.codes->digg_vcode = "dg"; },
         event::SetAutoMine{true},
         phase::Digging{},
         {effect::Digg{PG_ID, "dg"}, effect::PublishState{}}},
        {"auto mine on a cell without a dig says so",
         nothing,
         event::SetAutoMine{true},
         phase::Idle{},
         {effect::Notice{
              "Авто-добыча: на этой клетке нет добычи — копка начнётся на клетке с кнопкой «Начать добычу»."},
          effect::PublishState{}}},
        {"auto mine while walking only publishes",
         [](MineWalker& w) {
             // Switching it on during a walk neither digs nor shows the notice about a cell
             // without a dig; the cooldown and route go on unchanged.
             w.phase = phase::Cooldown{ROUTE, 0, 1};
         },
         event::SetAutoMine{true},
         phase::Cooldown{ROUTE, 0, 1},
         {effect::PublishState{}}},
        {"the same value changes nothing", nothing, event::SetAutoMine{false}, phase::Idle{}, {}},
        {"auto torch", nothing, event::SetAutoTorch{true}, phase::Idle{}, {effect::PublishState{}}},
        {"captcha on says nothing", nothing, event::Captcha{true}, phase::Idle{}, {}},
        {"captcha off sends the held step",
         [](MineWalker& w) {
             // The flag has to be set along with the phase, so that `Captcha{false}` is a real
             // change from on to off.
             w.captcha = true;
             w.phase = phase::PausedCaptcha{ROUTE, 0};
         },
         event::Captcha{false},
         phase::Stepping{ROUTE, 0},
         {effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}},
    });

    // A table row would not notice this reset, as `run` compares only phases and effects.
    auto walker = at_start();
    walker.torch_missing_strikes = 1;
    (void)walker.handle(event::TorchesChanged{});
    EXPECT_EQ(walker.torch_missing_strikes, 0);
}

// A reply carries bare codes without button names. Their meaning comes from the order of the
// buttons on the last page, so that order has to be remembered between the page and its replies.
TEST(MineWalkerReplies, refresh_the_codes_from_the_page_button_positions)
{
    MineWalker walker(corridor());
    auto page = page_at(level(), 0, 0);
    // Another button set: digg first, no elevdown.
    page.buttons = {
        ruzad_ived::plugins::mines::parser::make_mine_page_button("digg", "Начать добычу", "dg"),
        ruzad_ived::plugins::mines::parser::make_mine_page_button("inf", "Инфо", "i"),
        ruzad_ived::plugins::mines::parser::make_mine_page_button("elevup", "Вверх", "eu"),
    };
    (void)walker.handle(event::Page{page});
    // A late reply in Idle still refreshes the codes and is otherwise dropped.
    EXPECT_EQ(walker.handle(mine_test::done(ajax::Main{0}, {"dg2", "i2", "eu2", "x", "y", "z"})), MineEffects{});
    ASSERT_TRUE(walker.codes);
    // Traced by position: digg is button 0 and gets "dg2", inf is button 1 with "i2", elevup is
    // button 2 with "eu2". The page had no elevdown button, so its code stays empty although the
    // reply is longer than the button list.
    EXPECT_EQ(walker.codes->digg_vcode, "dg2");
    EXPECT_EQ(walker.codes->elevup_vcode, "eu2");
    EXPECT_EQ(walker.codes->elevdown_vcode, "");
    EXPECT_EQ(walker.codes->pg_id, PG_ID);
    // A shorter list leaves the codes past its end empty.
    (void)walker.handle(mine_test::done(ajax::Main{0}, {"dg3"}));
    EXPECT_EQ(walker.codes->digg_vcode, "dg3");
    // The "eu2" of the previous reply must not survive, or the lift would look usable with an
    // outdated code.
    EXPECT_EQ(walker.codes->elevup_vcode, "");
    // A failure text leaves them as they were.
    (void)walker.handle(event::ActionDone{std::unexpected(std::string("сеть"))});
    EXPECT_EQ(walker.codes->digg_vcode, "dg3");
}

TEST(MineWalkerDebugText, prints_phases_and_effects_in_their_debug_forms)
{
    // A phase without fields prints as its bare name, without braces.
    EXPECT_EQ(value(MinePhase{phase::Idle{}}), "Idle");
    EXPECT_EQ(
        value(MinePhase{phase::Planned{{{1, 2}}, 3}}),
        "Planned { route: [MineCoord { x: 1, y: 2 }], cooldown_secs: 3 }");
    EXPECT_EQ(
        value(MinePhase{phase::WaitingPage{{4, 5}, true}}),
        "WaitingPage { dest: MineCoord { x: 4, y: 5 }, resume: true }");
    EXPECT_EQ(
        value(MinePhase{phase::PausedError{{{1, 0}}, 0, "нет"}}),
        "PausedError { route: [MineCoord { x: 1, y: 0 }], idx: 0, message: \"нет\" }");
    // An empty route still prints as `[]`, so a halt with nothing left can be told from one with
    // cells to go.
    EXPECT_EQ(value(MinePhase{phase::Halting{{2, 0}, {}}}), "Halting { target: MineCoord { x: 2, y: 0 }, rest: [] }");
    EXPECT_EQ(
        common::debug_text::value(std::optional<MinePhase>(phase::Surfacing{10})),
        "Some(Surfacing { secs: 10 })");
    // Effects with named fields print in braces, while `Stop` and `TiredWait` wrap a single value
    // in parentheses. An absent optional prints as `None`, a present one as `Some(...)`.
    EXPECT_EQ(
        common::debug_text::value(MineEffects{
            effect::Step{MineDir::Left, 7, "l"},
            effect::Wake{4},
            effect::Stop{stop::InventoryOpenFailed{3, "x"}},
            effect::TiredWait{}}),
        "[Step { dir: Left, pg_id: 7, vcode: \"l\" }, Wake { secs: 4 }, Stop(InventoryOpenFailed { attempts: 3, "
        "reason: \"x\" }), TiredWait(None)]");
}

} // namespace

} // namespace mine_driver_test
