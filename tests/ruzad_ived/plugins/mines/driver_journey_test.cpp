// The mine walker walking: steps and their replies, parking, refusals and
// their retry ladders, lift rides, and a whole journey across levels on the
// embedded atlas, every reply built from the atlas.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"
#include "ruzad_ived/plugins/mines/walker_support.hpp"

namespace driver_journey_test
{

namespace
{

using namespace ruzad_ived::plugins::mines::driver;
namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace ajax = ruzad_ived::plugins::mines::ajax;
namespace path = ruzad_ived::plugins::mines::path;
namespace log = common::log;
using mine_test::moved;
using mine_test::page_at;
using mine_test::PG_ID;
using mine_test::refused;
using mine_test::text;

// The drawing puts a cell at each second character, with the passages between them, so this is
// four cells in a row at y 0 with a way down only at both ends. The static local keeps one atlas
// alive for the whole run, which keeps the references handed out here and by level() valid.
const atlas::MineAtlas& corridor()
{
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

// corridor() holds exactly one level, so front() is the level that replies and pages are cut from.
const atlas::MineLevel& level()
{
    return corridor().front();
}

// These are the cells to be entered, in order, and the start cell (0, 0) is left out. Index 0 of
// ROUTE is therefore the step from (0, 0) to A, and index 2 is the last step, from B to C.
constexpr MineCoord A{1, 0};
constexpr MineCoord B{2, 0};
constexpr MineCoord C{3, 0};
const MineRoute ROUTE = {A, B, C};

// The page event has to come first: it gives the walker its place and its codes, and tests reach
// into walker.codes or expect a step code right after this. Its effects are dropped, and tests
// then overwrite the phase to start from the state they need.
MineWalker at_start()
{
    MineWalker walker(corridor());
    (void)walker.handle(event::Page{page_at(level(), 0, 0)});
    return walker;
}

// Level, target and the whole text must match, not a part of the text, so any rewording of a log
// line in the walker fails the tests that look for it.
bool logged(const log::ScopedCapture& capture, log::Level level, const std::string& line)
{
    for (const auto& record : capture.records())
    {
        if (record.level == level && record.target == LOG_TARGET && record.text == line)
        {
            return true;
        }
    }
    return false;
}

// Used only as failure output, so that a log line that was not found is shown next to the lines
// that were really written.
std::string all_lines(const log::ScopedCapture& capture)
{
    return fmt::format("{}", fmt::join(capture.lines(), "\n"));
}

// Calls follow_route directly, since each case breaks one thing the step needs: the codes, the
// index, the adjacent cell or the code for the direction. Whatever is broken, the walker must ask
// for a resync and send no step.
TEST(MineWalkerFollow, parks_when_the_step_cannot_be_sent)
{
    struct Case
    {
        std::string name;
        MineRoute route;
        std::size_t idx;
        bool codes;
        std::string dir_code;
        MinePhase phase;
        std::string reason;
    };

    // WaitingPage holds the last cell of the route, not the next one, so the walk can be planned
    // again from wherever the page shows the character. An empty route has no last cell, which is
    // why that case falls back to Idle. Index 3 is one past the three cells of ROUTE, and (1, 1)
    // touches (0, 0) only at a corner.
    const std::vector<Case> cases = {
        {"codes lost", ROUTE, 0, false, "r", phase::WaitingPage{C, true}, "контекст шахты потерян"},
        {"index past the end", ROUTE, 3, true, "r", phase::WaitingPage{C, true}, "маршрут короче ожидаемого"},
        {"a diagonal cell", {{1, 1}, C}, 0, true, "r", phase::WaitingPage{C, true}, "позиция разошлась с маршрутом"},
        {"no code for the direction", ROUTE, 0, true, "", phase::WaitingPage{C, true}, "нет кода направления"},
        {"an empty route has no destination", {}, 0, true, "r", phase::Idle{}, "маршрут короче ожидаемого"},
    };
    for (const auto& c : cases)
    {
        log::ScopedCapture capture;
        auto walker = at_start();
        // Either the codes go as a whole or only the code for Right is replaced. The two must stay
        // exclusive, because after reset() there is nothing left to reach dir_vcodes through.
        if (!c.codes)
            walker.codes.reset();
        else
            walker.codes->dir_vcodes[static_cast<std::size_t>(MineDir::Right)] = c.dir_code;
        const auto effects = walker.follow_route(c.route, c.idx);
        EXPECT_EQ(effects, (MineEffects{effect::Resync{}, effect::PublishState{}})) << c.name << ": " << text(effects);
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_TRUE(logged(capture, log::Level::Warn, "mine walker: route parked for resync (" + c.reason + ")"))
            << c.name << "\n"
            << all_lines(capture);
    }
}

TEST(MineWalkerFollow, a_neighbour_off_the_grid_never_matches)
{
    // Both pairs look adjacent to plain arithmetic. 20 + 1 is 21, past the last column, and in 8
    // bits 0 - 1 is 255, so a neighbour check without bounds would accept (255, 0) as the cell
    // left of (0, 0).
    auto walker = at_start();
    walker.place.x = 20;
    // (21, 0) would be the right neighbour; x wraps nowhere.
    (void)walker.follow_route({{21, 0}}, 0);
    EXPECT_EQ(walker.phase, MinePhase{(phase::WaitingPage{{21, 0}, true})});
    walker.place.x = 0;
    (void)walker.follow_route({{255, 0}}, 0);
    EXPECT_EQ(walker.phase, MinePhase{(phase::WaitingPage{{255, 0}, true})});
}

// The index in Stepping is the cell being entered, while the one in Cooldown is the cell to enter
// next. Entering index 1 with a 3 second cooldown must therefore give Cooldown with index 2 and a
// wake in 3 seconds.
TEST(MineWalkerStepReply, moves_on_or_arrives_by_the_cells_left)
{
    struct Case
    {
        std::string name;
        std::size_t idx;
        MineCoord at;
        std::uint16_t secs;
        MinePhase phase;
        MineEffects effects;
        bool arrival_pending;
    };

    // A reply never sends the next step itself: even a cooldown of 0 goes through Wake{0}, so the
    // following step leaves from the wake handler. On the last cell a cooldown of 0 reports
    // Arrived at once, while 3 seconds hold it back and set arrival_pending so that the wake can
    // report it.
    const std::vector<Case> cases = {
        {"a middle cell with no cooldown still wakes",
         0,
         A,
         0,
         phase::Cooldown{ROUTE, 1, 0},
         {effect::Wake{0}, effect::PublishState{}},
         false},
        {"a middle cell waits the cooldown",
         1,
         B,
         3,
         phase::Cooldown{ROUTE, 2, 3},
         {effect::Wake{3}, effect::PublishState{}},
         false},
        {"the last cell arrives", 2, C, 0, phase::Idle{}, {effect::Arrived{}, effect::PublishState{}}, false},
        {"the last cell under a cooldown arrives at the wake",
         2,
         C,
         3,
         phase::IdleCooldown{3},
         {effect::Wake{3}, effect::PublishState{}},
         true},
    };
    for (const auto& c : cases)
    {
        auto walker = at_start();
        // Puts the walker on the cell before the one being entered: x 0 for index 0, and
        // ROUTE[1].x, which is 2, for index 2.
        walker.place.x = c.idx == 0 ? 0 : ROUTE[c.idx - 1].x;
        walker.phase = phase::Stepping{ROUTE, c.idx};
        // Both counters start above zero so that the checks below can tell a reset from a counter
        // that was never touched. One successful move clears them.
        walker.error_streak = 3;
        walker.torch_missing_strikes = 1;
        const auto effects = walker.handle(moved(level(), c.at.x, c.at.y, c.secs));
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, c.effects) << c.name << ": " << text(effects);
        EXPECT_EQ(walker.arrival_pending, c.arrival_pending) << c.name;
        EXPECT_EQ(walker.place.x, c.at.x) << c.name;
        EXPECT_EQ(walker.error_streak, 0) << c.name;
        EXPECT_EQ(walker.torch_missing_strikes, 0) << c.name;
    }
}

// With auto_mine on, an arrival must end in a dig on both paths. Without a cooldown the phase is
// still IdleCooldown{0} rather than Idle, because the dig is sent by the wake and Idle would have
// none coming.
TEST(MineWalkerStepReply, an_arrival_under_auto_mining_digs_whatever_the_last_cooldown)
{
    struct Case
    {
        std::string name;
        std::uint16_t secs;
        MineEffects at_reply;
        MinePhase phase;
        MineEffects at_wake;
    };

    // Arrived appears exactly once in each case: in the reply when there is no cooldown, in the
    // wake when there is one. Reporting it in both places would announce one arrival twice.
    const std::vector<Case> cases = {
        {"no cooldown: the dig follows the next wake",
         0,
         {effect::Arrived{}, effect::Wake{0}, effect::PublishState{}},
         phase::IdleCooldown{0},
         {effect::Digg{PG_ID, "g"}, effect::PublishState{}}},
        {"a cooldown: the wake reports the arrival and digs",
         3,
         {effect::Wake{3}, effect::PublishState{}},
         phase::IdleCooldown{3},
         {effect::Arrived{}, effect::Digg{PG_ID, "g"}, effect::PublishState{}}},
    };
    for (const auto& c : cases)
    {
        auto walker = at_start();
        walker.auto_mine = true;
        walker.place.x = B.x;
        walker.phase = phase::Stepping{ROUTE, 2};
        // Nothing is recorded before the first reply. After it step_cooldown equals the reply's
        // seconds, also when they are 0.
        EXPECT_FALSE(walker.step_cooldown) << c.name;
        // The reply of the last step offers the dig on the goal cell.
        auto effects = walker.handle(
            mine_test::done(ajax::Move{mine_test::window_at(level(), C.x, C.y), c.secs}, {"i", "", "", "g"}));
        // The fourth button of the reply, "g", is the code that has to come back in effect::Digg
        // at the wake, so the walker must store the codes of the last step's reply before it digs.
        EXPECT_EQ(effects, c.at_reply) << c.name << ": " << text(effects);
        // What the walk estimates of later steps.
        EXPECT_EQ(walker.step_cooldown, c.secs) << c.name;
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        effects = walker.handle(event::WaitElapsed{});
        EXPECT_EQ(effects, c.at_wake) << c.name << ": " << text(effects);
        EXPECT_TRUE(std::holds_alternative<phase::Digging>(walker.phase)) << c.name << ": " << text(walker.phase);
        EXPECT_FALSE(walker.arrival_pending) << c.name;
    }
}

// After a step the walker compares the tunnels in the reply with the atlas around the cell it
// expected to enter, here (1, 0). A mismatch means the real position is unknown, so it must not
// walk on and asks for a page instead.
TEST(MineWalkerStepReply, parks_when_the_tunnel_view_disagrees_with_the_atlas)
{
    struct Case
    {
        std::string name;
        ruzad_ived::plugins::mines::parser::TunnelGrid tunnels;
    };

    // The window around (0, 0) has a centre that opens right and down, while (1, 0) opens left and
    // right, so the two cannot be confused.
    auto other_cell = mine_test::window_at(level(), 0, 0);
    auto lift_seen = mine_test::window_at(level(), 1, 0);
    // Only the centre cell is changed. Its passages still agree with the atlas, so this case fails
    // the comparison on the lift alone.
    lift_seen[1][1].variant = 10;
    // The single row case keeps just the middle row of a correct window, so the grid has no row 1
    // to read a centre from. That and the empty grid must park like a mismatch and must not be
    // indexed blindly.
    const std::vector<Case> cases = {
        {"the centre opens other ways", other_cell},
        {"a lift where the atlas has none", lift_seen},
        {"a single row", {mine_test::window_at(level(), 1, 0)[1]}},
        {"no view", {}},
    };
    for (const auto& c : cases)
    {
        log::ScopedCapture capture;
        auto walker = at_start();
        walker.phase = phase::Stepping{ROUTE, 0};
        const auto effects = walker.handle(mine_test::done(ajax::Move{c.tunnels, 0}));
        EXPECT_EQ(walker.phase, MinePhase{(phase::WaitingPage{C, true})}) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, (MineEffects{effect::Resync{}, effect::PublishState{}})) << c.name << ": " << text(effects);
        EXPECT_TRUE(logged(
            capture,
            log::Level::Warn,
            "mine walker: route parked for resync (атлас не совпал с тоннелем — пересинхронизация)"))
            << c.name << "\n"
            << all_lines(capture);
    }
}

// The three outcomes differ in how the walk can go on. A failed action leaves it unclear whether
// the step happened, so the walker reloads. An unexpected kind of reply ends in Error with no
// wake. A refusal keeps the route and index in PausedError and wakes in 5 seconds for the retry
// ladder.
TEST(MineWalkerStepReply, other_replies_park_fail_or_pause)
{
    struct Case
    {
        std::string name;
        MineEvent reply;
        MinePhase phase;
        MineEffects effects;
    };

    const std::vector<Case> cases = {
        {"the action failed to run",
         event::ActionDone{std::unexpected(std::string("нет связи"))},
         phase::WaitingPage{C, true},
         {effect::Resync{}, effect::PublishState{}}},
        {"an unexpected reply kind",
         mine_test::done(ajax::Main{3}),
         phase::Error{"неожиданный ответ шахты: Main { secs: 3 }"},
         {effect::Failed{"неожиданный ответ шахты: Main { secs: 3 }"}, effect::PublishState{}}},
        {"a refusal pauses",
         refused("Туда нельзя"),
         phase::PausedError{ROUTE, 0, "Туда нельзя"},
         {effect::Failed{"Туда нельзя"}, effect::Wake{5}, effect::PublishState{}}},
    };
    for (const auto& c : cases)
    {
        auto walker = at_start();
        walker.phase = phase::Stepping{ROUTE, 0};
        const auto effects = walker.handle(c.reply);
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, c.effects) << c.name << ": " << text(effects);
    }
}

// Guards against a loop in which the walker takes a torch, is refused, and takes a torch again.
// The first refusal for darkness leads to EquipTorch, the second one on the same walk must pause
// like any other refusal, though auto_torch is still on.
TEST(MineWalkerStepReply, a_missing_torch_is_taken_once_per_refusal)
{
    auto walker = at_start();
    walker.auto_torch = true;
    walker.phase = phase::Stepping{ROUTE, 0};
    auto effects = walker.handle(refused("Здесь темно, нужен факел"));
    // Only the destination C is kept while the torch is fetched. The route is worked out again
    // from the page that follows, which gives the same ROUTE because the character has not moved.
    EXPECT_EQ(walker.phase, MinePhase{phase::EquipingTorch{C}}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::EquipTorch{}, effect::PublishState{}})) << text(effects);
    EXPECT_TRUE(walker.torch_tried);

    // The torch came; the executor's page resumes the walk, which is refused again.
    effects = walker.handle(event::TorchEquipped{equip::Equipped{}});
    // The torch reply alone has no effects. Sending the step here would be too early, since the
    // walk resumes from the page that follows.
    EXPECT_EQ(effects, MineEffects{});
    effects = walker.handle(event::Page{page_at(level(), 0, 0)});
    EXPECT_EQ(walker.phase, MinePhase{(phase::Stepping{ROUTE, 0})}) << text(walker.phase);
    effects = walker.handle(refused("Здесь темно, нужен факел"));
    EXPECT_EQ(walker.phase, MinePhase{(phase::PausedError{ROUTE, 0, "Здесь темно, нужен факел"})})
        << text(walker.phase);
    EXPECT_EQ(
        effects,
        (MineEffects{effect::Failed{"Здесь темно, нужен факел"}, effect::Wake{5}, effect::PublishState{}}))
        << text(effects);
}

// The 5-second wake at which the refused step is sent again.
int retry_wake(MineWalker walker)
{
    // Counts from 1, so a result of 6 means five wakes that only waited and a sixth that sent the
    // step, 30 seconds in all. The limit of 1000 wakes is 5000 seconds, far above the longest wait
    // of 900. The walker is taken by value, so the caller's copy keeps its phase.
    for (int wake = 1; wake <= 1000; ++wake)
    {
        const auto effects = walker.handle(event::WaitElapsed{});
        if (std::holds_alternative<phase::Stepping>(walker.phase))
        {
            return wake;
        }
        // A waiting walker must answer each wake with exactly one new Wake{5}. Without it nothing
        // would wake the walker again and the retry would never come.
        if (effects != MineEffects{effect::Wake{5}})
        {
            ADD_FAILURE() << "wake " << wake << ": " << text(effects);
            return -1;
        }
    }
    return -1;
}

// The wait is chosen by error_streak and counted in wakes of 5 seconds, so each expected number is
// the seconds divided by 5: 300 seconds at a streak of 4 are 60 wakes. The streak of 200 shows
// that values past the end of the ladder stay at 900 seconds.
TEST(MineWalkerRetry, refused_steps_wait_longer_the_more_they_failed)
{
    struct Case
    {
        std::uint8_t error_streak;
        int wake;
    };

    // 30 s, 30, 60, 120, 300, 600, then 900 s.
    const std::vector<Case> cases = {{0, 6}, {1, 6}, {2, 12}, {3, 24}, {4, 60}, {5, 120}, {6, 180}, {200, 180}};
    for (const auto& c : cases)
    {
        auto walker = at_start();
        walker.phase = phase::PausedError{ROUTE, 0, "Туда нельзя"};
        walker.error_streak = c.error_streak;
        EXPECT_EQ(retry_wake(walker), c.wake) << "error_streak " << int{c.error_streak};
    }

    // Five wakes pass without a step and the sixth sends it. No refusal was handled here, so it is
    // the retry that raises error_streak from 0 to 1, and it also clears wait_ticks so that the
    // next pause counts from zero.
    auto walker = at_start();
    walker.phase = phase::PausedError{ROUTE, 0, "Туда нельзя"};
    for (int wake = 1; wake < 6; ++wake)
        (void)walker.handle(event::WaitElapsed{});
    const auto effects = walker.handle(event::WaitElapsed{});
    EXPECT_EQ(effects, (MineEffects{effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}))
        << text(effects);
    EXPECT_EQ(walker.error_streak, 1);
    EXPECT_EQ(walker.wait_ticks, 0);
}

// Tiredness has its own ladder: 5, 5, 20, 60, 300 and then 600 seconds, counted in 5 second wakes.
TEST(MineWalkerRetry, tired_steps_follow_the_tiredness_ladder)
{
    struct Case
    {
        std::uint8_t tired_streak;
        int wake;
    };

    const std::vector<Case> cases = {{0, 1}, {1, 1}, {2, 4}, {3, 12}, {4, 60}, {5, 120}, {9, 120}};
    for (const auto& c : cases)
    {
        auto walker = at_start();
        walker.phase = phase::PausedError{ROUTE, 0, "Вы слишком устали"};
        walker.tired_streak = c.tired_streak;
        // With a streak of 6 the ordinary ladder would take 180 wakes. Getting 1 wake for
        // tired_streak 0 proves that the text of the refusal picks the ladder.
        walker.error_streak = 6;
        EXPECT_EQ(retry_wake(walker), c.wake) << "tired_streak " << int{c.tired_streak};
    }

    // A tired step pauses with the tiredness notice and leaves error_streak.
    auto walker = at_start();
    walker.phase = phase::Stepping{ROUTE, 0};
    auto effects = walker.handle(refused("Вы слишком устали"));
    // The size is asserted before effects[0] is read. The notice has to be the first of the three.
    ASSERT_EQ(effects.size(), 3u) << text(effects);
    EXPECT_TRUE(std::get<effect::TiredWait>(effects[0]).message.has_value());
    // Unlike error_streak, this counter goes up when the refusal arrives. At 1 the ladder waits a
    // single wake, so the one WaitElapsed below already sends the step again.
    EXPECT_EQ(walker.tired_streak, 1);
    (void)walker.handle(event::WaitElapsed{});
    EXPECT_TRUE(std::holds_alternative<phase::Stepping>(walker.phase)) << text(walker.phase);
    EXPECT_EQ(walker.error_streak, 0);
}

// Ten wakes are more than the six that a streak of 0 needs, so a step sent while the captcha flag
// is set would show up here. The wakes go on regardless, which keeps the pause alive.
TEST(MineWalkerRetry, a_captcha_holds_the_retry)
{
    auto walker = at_start();
    walker.phase = phase::PausedError{ROUTE, 0, "Туда нельзя"};
    walker.captcha = true;
    for (int wake = 0; wake < 10; ++wake)
    {
        EXPECT_EQ(walker.handle(event::WaitElapsed{}), MineEffects{effect::Wake{5}});
    }
    EXPECT_TRUE(std::holds_alternative<phase::PausedError>(walker.phase));
    // Once the flag is cleared, ResumeWalk sends the step at once and does not wait for the rest
    // of the ladder.
    walker.captcha = false;
    EXPECT_EQ(
        walker.handle(event::ResumeWalk{}),
        (MineEffects{effect::Step{MineDir::Right, PG_ID, "r"}, effect::PublishState{}}));
}

// A step that was already sent cannot be taken back, so cancelling during Stepping goes to Halting
// and waits for its reply. Halting holds the cell being entered, B, apart from the cells after it,
// {C}, and the reply turns those into a Planned route with its 4 second cooldown.
TEST(MineWalkerHalting, the_step_of_a_cancelled_walk_leaves_the_rest_planned)
{
    auto walker = at_start();
    walker.phase = phase::Stepping{ROUTE, 1};
    walker.place.x = 1;
    EXPECT_EQ(walker.handle(event::CancelWalk{}), MineEffects{effect::PublishState{}});
    EXPECT_EQ(walker.phase, MinePhase{(phase::Halting{B, {C}})}) << text(walker.phase);
    auto effects = walker.handle(moved(level(), 2, 0, 4));
    EXPECT_EQ(walker.phase, MinePhase{(phase::Planned{{C}, 4})}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::Wake{4}, effect::PublishState{}})) << text(effects);
    EXPECT_EQ(walker.place.x, 2);

    struct Case
    {
        std::string name;
        MineRoute rest;
        MineEvent reply;
        MinePhase phase;
        MineEffects effects;
    };

    // With nothing left to walk the phase is IdleCooldown and no Arrived is reported, since the
    // walk was cancelled. A refusal drops the remaining cells and sets no wake, so a cancelled
    // step is not retried.
    const std::vector<Case> cases = {
        {"the last step lands in a cooldown, even of 0",
         {},
         moved(level(), 2, 0, 0),
         phase::IdleCooldown{0},
         {effect::Wake{0}, effect::PublishState{}}},
        {"a failed step reloads",
         {C},
         event::ActionDone{std::unexpected(std::string("сеть"))},
         phase::Idle{},
         {effect::Resync{}, effect::PublishState{}}},
        {"a refusal ends it", {C}, refused("нельзя"), phase::Idle{}, {effect::PublishState{}}},
    };
    for (const auto& c : cases)
    {
        // A fresh walker for each case, so that the place and counters left by the case before
        // cannot decide the result.
        walker = at_start();
        walker.phase = phase::Halting{B, c.rest};
        effects = walker.handle(c.reply);
        EXPECT_EQ(walker.phase, c.phase) << c.name << ": " << text(walker.phase);
        EXPECT_EQ(effects, c.effects) << c.name << ": " << text(effects);
    }
}

// The embedded atlas: mine 1, levels 1 to 3.
const atlas::MineLevel& mine1(std::uint8_t number)
{
    const auto* found = atlas::find_mine_level(atlas::mine_atlas(), 1, number);
    if (found == nullptr)
    {
        // A fatal assertion needs a function returning void, so this records the failure and
        // returns the corridor level, which gives the caller a valid reference and lets the test
        // run on to its end.
        ADD_FAILURE() << "mine 1 level " << int{number} << " is not in the embedded atlas";
        return level();
    }
    return *found;
}

// The flag picks the down-lift or the up-lift. A level without that lift gives an empty result and
// so false, and its coordinates are never read.
bool is_lift(const atlas::MineLevel& on, std::uint8_t x, std::uint8_t y, bool down)
{
    const auto lift = atlas::lift_cell(on, down);
    return lift && lift->first == x && lift->second == y;
}

// The buttons as the game shows them on a cell: a ride code on each lift.
std::vector<std::string> buttons_at(const atlas::MineLevel& on, std::uint8_t x, std::uint8_t y)
{
    // The order matters: index 1 is the ride up, index 2 the ride down, and the last slot is the
    // dig code, left empty so that no test here is offered a dig. On 3x3 of level 1 only "ed" is
    // set.
    return {"i", is_lift(on, x, y, false) ? "eu" : "", is_lift(on, x, y, true) ? "ed" : "", ""};
}

// Takes the ride codes from buttons_at, so a page and a reply for the same cell agree. Otherwise a
// reload would change which rides the walker believes it has.
ruzad_ived::plugins::mines::parser::MinePage embedded_page(std::uint8_t number, std::uint8_t x, std::uint8_t y)
{
    const auto& on = mine1(number);
    const auto buttons = buttons_at(on, x, y);
    return page_at(on, x, y, {.elevup = buttons[1], .elevdown = buttons[2]});
}

// Unlike at_start, this walker is built without an atlas argument, and its routes are compared
// with plans made on atlas::mine_atlas().
MineWalker on_embedded(std::uint8_t number, std::uint8_t x, std::uint8_t y)
{
    MineWalker walker;
    (void)walker.handle(event::Page{embedded_page(number, x, y)});
    return walker;
}

// Each part starts on 3x3, the down-lift of level 1, and sends a manual ride, where
// Elevator{false} means down. The walker is built anew each time because every reply ends the
// ride.
TEST(MineWalkerLift, replies_to_a_ride)
{
    // The main page instead of the mine: wait, then reload.
    auto walker = on_embedded(1, 3, 3);
    EXPECT_EQ(
        walker.handle(event::Elevator{false}),
        (MineEffects{effect::Elevator{false, PG_ID, "ed"}, effect::PublishState{}}));
    auto effects = walker.handle(mine_test::done(ajax::Main{10}));
    // The main page means the character left the mine. The walker waits the 10 seconds first and
    // asks for the reload only at the wake, then sits in Idle with no route.
    EXPECT_EQ(walker.phase, MinePhase{phase::Surfacing{10}}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::Wake{10}, effect::PublishState{}})) << text(effects);
    effects = walker.handle(event::WaitElapsed{});
    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::Resync{}, effect::PublishState{}})) << text(effects);

    // A manual ride down lands on the lower level's up-lift.
    walker = on_embedded(1, 3, 3);
    (void)walker.handle(event::Elevator{false});
    const auto window = mine_test::window_at(mine1(2), 9, 5);
    effects = walker.handle(mine_test::done(ajax::ShowMine{window, 2}, buttons_at(mine1(2), 9, 5)));
    // The reply names neither cell nor level, so the walker has to work out 9x5 on level 2 itself:
    // one level down, on the lift whose surroundings match the window.
    EXPECT_EQ(walker.place, (MinePlace{.x = 9, .y = 5, .mine_id = 1, .level = 2}));
    EXPECT_EQ(walker.phase, MinePhase{phase::IdleCooldown{2}}) << text(walker.phase);
    EXPECT_EQ(
        effects,
        (MineEffects{effect::PatchMinePage{9, 5, 1, 2, window}, effect::Wake{2}, effect::PublishState{}}))
        << text(effects);
    // The codes are replaced by those of the landing cell. On 3x3 the up code was empty, so "eu"
    // can only come from the reply.
    EXPECT_EQ(walker.codes->elevup_vcode, "eu");

    // Other reply kinds.
    walker = on_embedded(1, 3, 3);
    (void)walker.handle(event::Elevator{false});
    effects = walker.handle(mine_test::done(ajax::Digg{"x", 0}));
    EXPECT_EQ(
        effects,
        (MineEffects{
            effect::Failed{"неожиданный ответ лифта: Digg { message: \"x\", secs: 0 }"},
            effect::PublishState{}}))
        << text(effects);
    walker = on_embedded(1, 3, 3);
    (void)walker.handle(event::Elevator{false});
    effects = walker.handle(refused("Лифт сломан"));
    // A refused manual ride ends in Error. Only a ride that belongs to a journey is paused and
    // retried.
    EXPECT_EQ(walker.phase, MinePhase{phase::Error{"Лифт сломан"}}) << text(walker.phase);
    walker = on_embedded(1, 3, 3);
    (void)walker.handle(event::Elevator{false});
    effects = walker.handle(event::ActionDone{std::unexpected(std::string("сеть"))});
    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::Resync{}, effect::PublishState{}})) << text(effects);
}

// 2x10 is the up-lift of level 1, and there is no level 0 to look up, so the landing cell cannot
// be identified. The place must stay at level 1 until a page corrects it, and without a
// destination the phase is Idle rather than WaitingPage.
TEST(MineWalkerLift, a_ride_up_from_level_1_parks)
{
    log::ScopedCapture capture;
    auto walker = on_embedded(1, 2, 10);
    ASSERT_EQ(
        walker.handle(event::Elevator{true}),
        (MineEffects{effect::Elevator{true, PG_ID, "eu"}, effect::PublishState{}}));
    const auto effects = walker.handle(mine_test::done(ajax::ShowMine{mine_test::window_at(mine1(1), 2, 10), 0}));
    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::Resync{}, effect::PublishState{}})) << text(effects);
    EXPECT_EQ(walker.place.level, 1);
    EXPECT_TRUE(logged(
        capture,
        log::Level::Warn,
        "mine walker: route parked for resync (клетка выхода из лифта не опознана — пересинхронизация)"))
        << all_lines(capture);
}

TEST(MineWalkerLift, a_journey_ride_that_lands_elsewhere_stops)
{
    log::ScopedCapture capture;
    auto walker = on_embedded(1, 3, 3);
    ASSERT_EQ(walker.handle(event::WalkToLevel{10, 10, 3}), MineEffects{effect::PublishState{}});
    // The walker already stands on the lift, so the first leg has no cells. An empty Planned route
    // is valid here, because what is left of the leg is the ride itself.
    ASSERT_EQ(walker.phase, MinePhase{(phase::Planned{{}, 0})}) << text(walker.phase);
    // A journey that starts on the lift cell rides at once.
    auto effects = walker.handle(event::StartWalk{});
    EXPECT_EQ(effects, (MineEffects{effect::Elevator{false, PG_ID, "ed"}, effect::PublishState{}})) << text(effects);
    EXPECT_EQ(walker.journey, JourneyMode::Walking);

    // Landed on level 2's down-lift, not its up-lift.
    const auto window = mine_test::window_at(mine1(2), 1, 20);
    // Makes sure that the window identifies 1x20 on this atlas. If it fitted no lift, the walker
    // would park for a resync and the check for a wrong landing would not be reached.
    ASSERT_EQ(atlas::locate_on_lift(mine1(2), window), (std::optional<atlas::Xy>{{1, 20}}));
    effects = walker.handle(mine_test::done(ajax::ShowMine{window, 0}, buttons_at(mine1(2), 1, 20)));
    // The page is still patched to 1x20, since the character really is there. Only the journey
    // stops: going on would follow a leg planned from 9x5.
    EXPECT_EQ(
        effects,
        (MineEffects{
            effect::PatchMinePage{1, 20, 1, 2, window},
            effect::Failed{"Лифт привёз не туда — маршрут остановлен"},
            effect::PublishState{}}))
        << text(effects);
    EXPECT_EQ(walker.journey, JourneyMode::Off);
    EXPECT_TRUE(logged(
        capture,
        log::Level::Warn,
        "mine journey: the Down lift from mine 1 L1 landed on L2 1x20, the lift table expected Some((9, 5)) — check "
        "its "
        "rows"))
        << all_lines(capture);
}

// The lift table sends the journey to 3x3, but the cell offers no code for the ride down. Planning
// still succeeds, and the failure comes only at StartWalk. No wake follows it, so the journey ends
// instead of retrying a ride that is not offered.
TEST(MineWalkerLift, a_lift_without_the_ride_code_stops_the_journey)
{
    log::ScopedCapture capture;
    auto walker = on_embedded(1, 3, 3);
    walker.codes->elevdown_vcode.clear();
    (void)walker.handle(event::WalkToLevel{10, 10, 3});
    const auto effects = walker.handle(event::StartWalk{});
    EXPECT_EQ(
        effects,
        (MineEffects{effect::Failed{"Этот лифт не ведёт вниз — маршрут остановлен"}, effect::PublishState{}}))
        << text(effects);
    EXPECT_TRUE(logged(
        capture,
        log::Level::Warn,
        "mine journey: lift 3x3 on mine 1 L1 offers no Down ride — the lift table is wrong about it"))
        << all_lines(capture);
}

TEST(MineWalkerLift, a_refused_journey_ride_is_retried_as_its_leg)
{
    auto walker = on_embedded(1, 3, 3);
    (void)walker.handle(event::WalkToLevel{10, 10, 3});
    (void)walker.handle(event::StartWalk{});
    // The refusal carries the cell's codes again.
    auto effects = walker.handle(mine_test::done(ajax::Error{"Лифт занят"}, buttons_at(mine1(1), 3, 3)));
    // A leg with no cells left pauses with an empty route and index 0. The retry must recognise
    // this as a pending ride, not as a route that has run out.
    EXPECT_EQ(walker.phase, MinePhase{(phase::PausedError{{}, 0, "Лифт занят"})}) << text(walker.phase);
    EXPECT_EQ(effects, (MineEffects{effect::Failed{"Лифт занят"}, effect::Wake{5}, effect::PublishState{}}))
        << text(effects);
    // The first streak waits 30 seconds, so five wakes stay silent and the sixth sends the same
    // ride again, with the code carried by the refusal.
    for (int wake = 1; wake < 6; ++wake)
        (void)walker.handle(event::WaitElapsed{});
    effects = walker.handle(event::WaitElapsed{});
    EXPECT_EQ(effects, (MineEffects{effect::Elevator{false, PG_ID, "ed"}, effect::PublishState{}})) << text(effects);
}

TEST(MineWalkerJourney, a_reload_mid_leg_plans_the_leg_again_and_walks_on)
{
    log::ScopedCapture capture;
    auto walker = on_embedded(1, 2, 10);
    (void)walker.handle(event::WalkToLevel{10, 10, 3});
    // Copied before StartWalk, which replaces the Planned phase that holds the route.
    const auto leg = std::get<phase::Planned>(walker.phase).route;
    (void)walker.handle(event::StartWalk{});
    // The game shows its page again before the first step's reply.
    const auto effects = walker.handle(event::Page{embedded_page(1, 2, 10)});
    // The character has not moved, so planning again from the page must give the same leg, started
    // from index 0.
    EXPECT_EQ(walker.phase, MinePhase{(phase::Stepping{leg, 0})}) << text(walker.phase);
    ASSERT_FALSE(effects.empty());
    EXPECT_TRUE(std::holds_alternative<effect::PublishState>(effects.back())) << text(effects);

    // A page that arrives while the walk waits between steps re-plans it.
    walker = on_embedded(1, 2, 10);
    (void)walker.handle(event::WalkToLevel{10, 10, 3});
    (void)walker.handle(event::StartWalk{});
    const auto first = leg.front();
    (void)walker.handle(moved(mine1(1), first.x, first.y));
    ASSERT_TRUE(std::holds_alternative<phase::Cooldown>(walker.phase)) << text(walker.phase);
    // Plans independently from the cell just entered, to know what the walker should come up with.
    // One step was taken, so the first leg has to be exactly one cell shorter.
    const auto again = path::plan_mine_route(atlas::mine_atlas(), {first.x, first.y, 1, 1}, {10, 10, 1, 3});
    ASSERT_TRUE(again) << again.error();
    const auto rest = again->front().steps;
    EXPECT_EQ(rest.size(), leg.size() - 1);
    (void)walker.handle(event::Page{embedded_page(1, first.x, first.y)});
    // The page moves the walk straight from Cooldown to Stepping, without waiting for the wake
    // that was still due.
    EXPECT_EQ(walker.phase, MinePhase{(phase::Stepping{rest, 0})}) << text(walker.phase);
    EXPECT_TRUE(logged(capture, log::Level::Info, fmt::format("mine journey: L1 → down-lift ({} steps)", rest.size())))
        << all_lines(capture);
}

TEST(MineWalkerJourney, cooldowns_cancels_and_other_mines_between_legs)
{
    // A ride with a cooldown waits it out before the next leg.
    auto walker = on_embedded(1, 3, 3);
    (void)walker.handle(event::WalkToLevel{10, 10, 3});
    (void)walker.handle(event::StartWalk{});
    const auto window = mine_test::window_at(mine1(2), 9, 5);
    auto effects = walker.handle(mine_test::done(ajax::ShowMine{window, 3}, buttons_at(mine1(2), 9, 5)));
    // The next leg is already known, but the walker stays in IdleCooldown for the 3 seconds. The
    // wake, not the landing, sends the first step on level 2.
    EXPECT_EQ(walker.phase, MinePhase{phase::IdleCooldown{3}}) << text(walker.phase);
    EXPECT_EQ(
        effects,
        (MineEffects{effect::PatchMinePage{9, 5, 1, 2, window}, effect::Wake{3}, effect::PublishState{}}))
        << text(effects);
    effects = walker.handle(event::WaitElapsed{});
    ASSERT_FALSE(effects.empty());
    EXPECT_TRUE(std::holds_alternative<effect::Step>(effects.front())) << text(effects);
    ASSERT_TRUE(std::holds_alternative<phase::Stepping>(walker.phase)) << text(walker.phase);
    const auto leg = std::get<phase::Stepping>(walker.phase).route;

    // Cancelling between two steps of a walked journey leaves its leg planned.
    const auto first = leg.front();
    (void)walker.handle(moved(mine1(2), first.x, first.y, 2));
    ASSERT_TRUE(std::holds_alternative<phase::Cooldown>(walker.phase)) << text(walker.phase);
    effects = walker.handle(event::CancelWalk{});
    EXPECT_EQ(walker.journey, JourneyMode::Planned);
    // Between two steps nothing is waiting for a reply, so the cancel skips Halting and gives
    // Planned at once, with the first cell removed and the 2 seconds kept. The journey goes back
    // to Planned, which lets it be started again.
    EXPECT_EQ(walker.phase, MinePhase{(phase::Planned{MineRoute(leg.begin() + 1, leg.end()), 2})})
        << text(walker.phase);
    EXPECT_EQ(effects, MineEffects{effect::PublishState{}}) << text(effects);

    // A page of another mine ends the journey.
    auto other = embedded_page(1, 9, 5);
    // Only the mine number changes. The legs belong to mine 1, so the walker must drop them rather
    // than plan again from the new page.
    other.mine_id = 2;
    effects = walker.handle(event::Page{other});
    EXPECT_EQ(walker.journey, JourneyMode::Off);
    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << text(walker.phase);
    EXPECT_EQ(effects, MineEffects{effect::PublishState{}}) << text(effects);
}

// Plays the game's side against the walker until it reports arrival, then compares the visited
// cells with a route planned separately. Each reply is built from the simulated position and never
// from walker.place, so a walker that loses track of itself is caught.
TEST(MineWalkerJourney, walks_from_level_1_to_level_3_of_mine_1_on_the_embedded_atlas)
{
    log::ScopedCapture capture;
    const path::MinePlace start{.x = 2, .y = 10, .mine_id = 1, .level = 1};
    const path::MinePlace goal{.x = 10, .y = 10, .mine_id = 1, .level = 3};
    const auto legs = path::plan_mine_route(atlas::mine_atlas(), start, goal);
    ASSERT_TRUE(legs) << legs.error();
    ASSERT_EQ(legs->size(), 3u);

    auto walker = on_embedded(1, start.x, start.y);
    auto effects = walker.handle(event::WalkToLevel{goal.x, goal.y, goal.level});
    ASSERT_EQ(walker.phase, MinePhase{(phase::Planned{(*legs)[0].steps, 0})}) << text(walker.phase);
    ASSERT_EQ(walker.journey, JourneyMode::Planned);
    effects = walker.handle(event::StartWalk{});

    // The game's side: where the character really is.
    std::uint8_t x = start.x;
    std::uint8_t y = start.y;
    std::uint8_t number = start.level;
    std::vector<std::string> trace;
    bool arrived = false;
    // The limit turns a walker that goes round in circles into a failed test instead of one that
    // never ends.
    for (int round = 0; round < 5000 && !arrived; ++round)
    {
        if (const auto* step = std::get_if<effect::Step>(&effects.front()))
        {
            // The simulated character moves only through passages of the atlas, so a step into a
            // wall fails here with the cell it was tried from.
            const auto next = atlas::mine_step(mine1(number).cells, x, y, step->dir);
            ASSERT_TRUE(next) << "no passage from " << int{x} << "x" << int{y} << " on L" << int{number};
            std::tie(x, y) = *next;
            trace.push_back(fmt::format("L{} {}x{}", number, x, y));
            effects = walker.handle(mine_test::done(
                ajax::Move{mine_test::window_at(mine1(number), x, y), 0},
                buttons_at(mine1(number), x, y)));
        }
        else if (const auto* ride = std::get_if<effect::Elevator>(&effects.front()))
        {
            // The landing is looked up from the level being left, so this and the trace entry must
            // come before number changes. A ride down from 3x3 on level 1 gives 9x5, and only then
            // does number become 2.
            const auto landing = atlas::arrival_lift(atlas::mine_atlas(), 1, number, !ride->up);
            ASSERT_TRUE(landing);
            trace.push_back(fmt::format("L{} ride {} from {}x{}", number, ride->up ? "Up" : "Down", x, y));
            number = ride->up ? number - 1 : number + 1;
            std::tie(x, y) = *landing;
            const auto window = mine_test::window_at(mine1(number), x, y);
            effects = walker.handle(mine_test::done(ajax::ShowMine{window, 0}, buttons_at(mine1(number), x, y)));
            ASSERT_FALSE(effects.empty());
            EXPECT_EQ(effects.front(), (MineEffect{effect::PatchMinePage{x, y, 1, number, window}})) << text(effects);
            // The patch always comes first after a landing. It is removed once checked, because
            // the next round reads the walker's next action from the front of the list.
            effects.erase(effects.begin());
        }
        else if (std::any_of(effects.begin(), effects.end(), [](const MineEffect& e) {
                     return std::holds_alternative<effect::Arrived>(e);
                 }))
        {
            // Arrived is searched for in the whole list, whatever its position, and ends the loop
            // before the front is read again.
            arrived = true;
        }
        else if (effects.front() == MineEffect{effect::Wake{0}})
        {
            // All replies carry a cooldown of 0, so a wake of 0 is answered at once and the test
            // needs no clock.
            effects = walker.handle(event::WaitElapsed{});
        }
        else
        {
            FAIL() << "round " << round << ": " << text(effects) << " in " << text(walker.phase);
        }
        // The next round reads effects.front(), which is undefined on an empty list. An empty list
        // would also mean that the walker has stalled.
        ASSERT_FALSE(effects.empty()) << "round " << round << " in " << text(walker.phase);
    }
    ASSERT_TRUE(arrived) << fmt::format("{}", fmt::join(trace, "\n"));

    std::vector<std::string> expected;
    // Writes the planned legs in the trace's format: one line for each cell entered, then a ride
    // for each leg that ends at a down-lift. The goal lies deeper than the start, so no ride up is
    // expected.
    for (const auto& leg : *legs)
    {
        for (const auto& cell : leg.steps)
        {
            expected.push_back(fmt::format("L{} {}x{}", leg.level, cell.x, cell.y));
        }
        if (leg.end == path::MineLegEnd::DownLift)
        {
            // A leg that begins on its lift has no cells, so the ride starts from the leg's own
            // start cell. Calling back() on the empty list would be undefined.
            const auto at = leg.steps.empty() ? MineCoord{leg.from_x, leg.from_y} : leg.steps.back();
            expected.push_back(fmt::format("L{} ride Down from {}x{}", leg.level, at.x, at.y));
        }
    }
    EXPECT_EQ(trace, expected) << fmt::format("{}", fmt::join(trace, "\n"));
    // The journey's shape on this atlas.
    EXPECT_EQ((*legs)[0].steps.back(), (MineCoord{3, 3}));
    // Each leg starts where the ride before it lands: 3x3 on level 1 leads to 9x5 on level 2, and
    // 1x20 there leads to 11x7 on level 3. These numbers come from the embedded atlas and change
    // with its data.
    EXPECT_EQ(std::pair((*legs)[1].from_x, (*legs)[1].from_y), (std::pair<std::uint8_t, std::uint8_t>{9, 5}));
    EXPECT_EQ((*legs)[1].steps.back(), (MineCoord{1, 20}));
    EXPECT_EQ(std::pair((*legs)[2].from_x, (*legs)[2].from_y), (std::pair<std::uint8_t, std::uint8_t>{11, 7}));
    EXPECT_EQ(trace.back(), "L3 10x10");

    EXPECT_EQ(walker.phase, MinePhase{phase::Idle{}}) << text(walker.phase);
    EXPECT_EQ(walker.journey, JourneyMode::Off);
    // Compares mine and level as well as the cell, so the walker's own idea of its place has
    // followed both rides.
    EXPECT_EQ(walker.place, goal);
    for (const auto& line :
         {std::string("mine journey: L1 riding Down from 3x3"),
          fmt::format("mine journey: L2 → down-lift ({} steps)", (*legs)[1].steps.size()),
          std::string("mine journey: L2 riding Down from 1x20"),
          fmt::format("mine journey: L3 → goal ({} steps)", (*legs)[2].steps.size())})
    {
        EXPECT_TRUE(logged(capture, log::Level::Info, line)) << line << "\n" << all_lines(capture);
    }
}

} // namespace

} // namespace driver_journey_test
