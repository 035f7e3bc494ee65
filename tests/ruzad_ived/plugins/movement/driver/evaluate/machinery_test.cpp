/*
 * Tests the rules that move a walk on: what the next state is, and which effects are asked for,
 * given a state, an event and the inputs of the moment. Some rows go through evaluate with an
 * event, others call one rule directly. Both give a transition, which is compared with a
 * hand-written one, mostly in tables of named rows. The inputs are built as values standing on a
 * map cell and then changed one setting at a time, so a row shows the effect of that setting.
 */
#include "ruzad_ived/plugins/movement/driver/evaluate/machinery.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/driver/evaluate/route_start.hpp"
#include "ruzad_ived/plugins/movement/driver/fixture.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/plugins/movement/stand_in_world.hpp"

namespace machinery_test
{

namespace
{

using namespace test_movement;
namespace mc = ruzad_ived::plugins::movement::driver::evaluate::machinery;
namespace islands = ruzad_ived::plugins::movement::islands;
namespace route = ruzad_ived::plugins::movement::route;
using ruzad_ived::plugins::movement::driver::evaluate::route_start::evaluate;
using state::MovementError;
using ErrorKind = state::MovementError::Kind;
using state::TravelTarget;

// A named row. `got` is computed while the table is being built, so all the rules of a table have
// run before the first row is compared.
struct Case
{
    const char* name;
    state::MovementTransition got;
    state::MovementTransition expected;
};

void check(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        // The texts are compared first because their difference can be read in the test's output.
        EXPECT_EQ(text(c.got), text(c.expected)) << c.name;
        // The Debug texts hide the action codes; the values do not.
        EXPECT_TRUE(c.got == c.expected) << c.name;
    }
}

// Takes the inputs by value, so the caller's copy stays as it was and can serve other rows. The
// number counts only with tiredness_known set; the drink and bliss tests clear that flag to show
// it.
state::MovementInputs tired(state::MovementInputs inputs, std::uint8_t tiredness)
{
    inputs.tiredness_known = true;
    inputs.tiredness = tiredness;
    return inputs;
}

// A cooldown is a flag and a number, and both are set here so that they agree.
state::MovementInputs with_cooldown_of(state::MovementInputs inputs, std::uint16_t secs)
{
    inputs.cooldown_active = true;
    inputs.cooldown_secs = secs;
    return inputs;
}

// Replaces the page's whole button list with one for digging and one for drinking. The inputs must
// already hold a map page. The code "d1" comes back in the Drink effect the tests expect.
state::MovementInputs with_spot(state::MovementInputs inputs)
{
    inputs.map_page->mapbt = {button(ButtonKind::Dig, "g1"), button(ButtonKind::Dri, "d1")};
    return inputs;
}

// The walk effect expected for a cell: its coordinates, the code the test page gives that cell,
// and the step's time as text.
fx::Walk step_to(int x, int y)
{
    return fx::Walk{
        static_cast<std::uint16_t>(x),
        static_cast<std::uint16_t>(y),
        vcode(x, y),
        std::to_string(OUTBOUND_SECS)};
}

state::RouteCursor with_rechecks(state::RouteCursor cursor, std::uint8_t rechecks)
{
    cursor.tired_rechecks = rechecks;
    return cursor;
}

// The limit depends on the state. A walk stops to rest at 86, but once resting it goes on only at
// 84, so 85 steps when coming from Planned and waits when coming from TooTired. Without this gap a
// walker near the limit would switch back and forth.
TEST(MachineryTiredness, enters_at_86_stays_at_85_walks_on_at_84)
{
    // One walk leg from (2,2) to its neighbour (3,3), so a row that walks on asks for exactly one
    // step.
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    const auto here = on_map_at(2, 2);
    // Entering waits 5 seconds. A recheck that stays raises the count to 1 and waits 20. The count
    // stays on the cursor when the walk goes on, as the row for 84 shows.
    check({
        {"86 enters",
         evaluate(ph::Planned{c.route}, ev::StartWalk{}, tired(here, 86)),
         expect_state(ph::TooTired{c, 86}, {secs(5)})},
        {"85 before the walk still steps",
         evaluate(ph::Planned{c.route}, ev::StartWalk{}, tired(here, 85)),
         expect_state(ph::Stepping{c, 1, OUTBOUND_SECS, false}, {step_to(3, 3)})},
        {"85 keeps it, the wait longer",
         evaluate(ph::TooTired{c, 90}, ev::CooldownElapsed{}, tired(here, 85)),
         expect_state(ph::TooTired{with_rechecks(c, 1), 85}, {secs(20)})},
        {"84 walks on",
         evaluate(ph::TooTired{c, 90}, ev::CooldownElapsed{}, tired(here, 84)),
         expect_state(ph::Stepping{with_rechecks(c, 1), 1, OUTBOUND_SECS, false}, {step_to(3, 3)})},
        {"an unread tiredness keeps the state's value",
         evaluate(ph::TooTired{c, 90}, ev::CooldownElapsed{}, here),
         expect_state(ph::TooTired{with_rechecks(c, 1), 90}, {secs(20)})},
        {"a rested reading beside the fatigue text reloads the stale page",
         evaluate(
             ph::TooTired{c, 90},
             ev::CooldownElapsed{},
             [&] {
                 // The reading says rested while the page still shows the fatigue text. The two
                 // cannot both be current, so the frame is reloaded instead of stepping. The
                 // spaces around the message must not hide it.
                 auto inputs = tired(here, 10);
                 inputs.map_page->message = "  Вы слишком устали! Отдохните. ";
                 return inputs;
             }()),
         expect_state(ph::RefreshingMap{with_rechecks(c, 1)}, {fx::RefreshFrame{state::RefreshReason::StalePage}})},
        {"the step executor's tiredness without a reading counts as 86",
         evaluate(
             ph::Stepping{c, 1, OUTBOUND_SECS, false},
             ev::StepCompleted{{state::WalkStepOutcome::Kind::TooTired, std::nullopt, {}}},
             here),
         [&] {
             // The step itself counts as made: the cursor goes from leg 0 to leg 1. The dig that
             // might be due on the new cell is kept as pending until the rest is over.
             state::RouteCursor moved = cursor_of(c.route, 1);
             moved.dig_pending = true;
             return expect_state(ph::TooTired{moved, 86}, {secs(5)});
         }()},
    });
}

// Feeds the resulting state back in and collects the waits, which follow the number of rechecks
// made so far. That number fits in one byte; if it went from 255 back to 0, the wait would fall
// from 600 seconds to 5.
TEST(MachineryTiredness, waits_grow_5_20_60_300_then_600)
{
    const auto inputs = tired(on_map_at(2, 2), 95);
    state::MovementState current = ph::Stepping{cursor_of(walk({{3, 3}})), 1, 7, false};
    current =
        evaluate(current, ev::StepCompleted{{state::WalkStepOutcome::Kind::TooTired, std::nullopt, {}}}, inputs).next;
    std::vector<std::string> waits;
    // The first wait is written by hand; the loop reads the six that follow from the effects.
    waits.push_back("5s");
    for (int i = 0; i < 6; ++i)
    {
        auto next = evaluate(current, ev::CooldownElapsed{}, inputs);
        // Both assertions guard the lines after them: std::get throws on another effect, and the
        // index needs the vector to hold one.
        ASSERT_TRUE(std::holds_alternative<ph::TooTired>(next.next)) << text(next);
        ASSERT_EQ(next.effects.size(), 1U);
        const auto seconds = std::get<fx::StartCooldown>(next.effects[0]).duration.count();
        waits.push_back(std::to_string(seconds) + "s");
        // The state moves into the next round, so the recheck count carries over.
        current = std::move(next.next);
    }
    EXPECT_EQ(waits, (std::vector<std::string>{"5s", "20s", "60s", "300s", "600s", "600s", "600s"}));
    // Counts past the end of the table keep the last wait: 7 gives 600 like 4 does.
    EXPECT_EQ(mc::too_tired_delay(7), 600);
    EXPECT_EQ(mc::too_tired_delay(0), 5);
    // The count stops at 255.
    EXPECT_EQ(
        std::get<ph::TooTired>(mc::tired_recheck(with_rechecks(cursor_of(walk({{3, 3}})), 255), 95, inputs).next)
            .cursor.tired_rechecks,
        255);
}

// Drinking needs the option on, a known tiredness, a drinking spot on the page and a tiredness
// above the limit. The limit is the threshold, here 40, and falls to 2 when drinking till zero is
// on and a drink cooldown is running.
TEST(MachineryDrinkRule, drinks_above_the_threshold_or_down_to_two)
{
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    // The result stands on a cell that has a drinking spot with the water option on, so the three
    // arguments alone decide.
    auto water = [](std::uint8_t tiredness, bool till_zero, bool in_cooldown) {
        auto inputs = with_spot(tired(on_map_at(2, 2), tiredness));
        inputs.water_enabled = true;
        inputs.water_threshold = 40;
        inputs.water_till_zero = till_zero;
        inputs.in_drink_cooldown = in_cooldown;
        return inputs;
    };
    // The expected result for all rows that drink: the cursor is kept unmoved, so the walk can go
    // on afterwards.
    const auto drinks = expect_state(ph::Drinking{c}, {fx::Drink{"d1", true}});

    struct Row
    {
        const char* name;
        state::MovementInputs inputs;
        bool drinks;
    };

    // Each of these three starts from a tiredness of 60, which would drink, and takes away one
    // condition.
    auto disabled = water(60, false, false);
    disabled.water_enabled = false;
    auto unread = water(60, false, false);
    unread.tiredness_known = false;
    auto no_spot = water(60, false, false);
    no_spot.map_page->mapbt.clear();
    // Both limits are exclusive: 41 drinks and 40 does not, 3 drinks and 2 does not. Till zero has
    // no effect outside a drink cooldown, where 40 is still too little.
    const std::vector<Row> rows = {
        {"41 drinks", water(41, false, false), true},
        {"40 does not", water(40, false, false), false},
        {"till zero in a cooldown: 3 drinks", water(3, true, true), true},
        {"till zero in a cooldown: 2 does not", water(2, true, true), false},
        {"till zero outside a cooldown keeps the threshold", water(40, true, false), false},
        {"water off", disabled, false},
        {"tiredness unread", unread, false},
        {"no drinking spot", no_spot, false},
    };
    for (const auto& row : rows)
    {
        const auto got = mc::drink_at_spot(c, row.inputs);
        // Ends the test if the answer's presence is wrong, so the comparison below is reached with
        // a transition exactly for the rows that drink.
        ASSERT_EQ(got.has_value(), row.drinks) << row.name;
        if (got)
        {
            EXPECT_EQ(*got, drinks) << row.name << ": " << text(*got);
        }
    }
    // With the page's flag set the drink is still asked for, with the same code, but the second
    // field of the effect turns false.
    auto stale = water(41, false, false);
    stale.map_page->flag = true;
    EXPECT_EQ(text(*mc::drink_at_spot(c, stale)), text(expect_state(ph::Drinking{c}, {fx::Drink{"d1", false}})));
}

// Two steps are tested apart: which remedy the inputs call for, and whether to ask for it now. The
// last check takes a tiredness of 90, at which a walk would otherwise stop to rest, and shows that
// the remedy goes before the rest.
TEST(MachineryBlissRule, choice_and_decision)
{
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    // The threshold is 84, so the 86 used below is over it. Skipping during a hunt is on from the
    // start but has no effect until auto_hunt is set as well.
    auto bliss = [](std::uint8_t tiredness) {
        auto inputs = tired(on_map_at(2, 2), tiredness);
        inputs.bliss.enabled = true;
        inputs.bliss.threshold = 84;
        inputs.bliss.order = state::BlazhOrder::ZelyeFirst;
        inputs.bliss.skip_during_hunt = true;
        return inputs;
    };
    const state::BlissChoice zelye{state::BlissChoice::Kind::Blazh, state::BlazhOrder::ZelyeFirst};
    const state::BlissChoice stew{state::BlissChoice::Kind::Pohlebka, state::BlazhOrder::ZelyeFirst};
    EXPECT_EQ(mc::bliss_choice(bliss(86)), zelye);
    auto hunting = bliss(86);
    hunting.bliss.auto_hunt = true;
    EXPECT_EQ(mc::bliss_choice(hunting), std::nullopt) << "suspended while hunting";
    auto unread = bliss(86);
    unread.tiredness_known = false;
    EXPECT_EQ(mc::bliss_choice(unread), std::nullopt);
    // Starts from plain inputs, where only the second remedy is turned on, so a choice can come
    // from that one alone. It has its own threshold: with 50, a tiredness of 60 calls for it and
    // 49 does not.
    auto pohlebka = tired(on_map_at(2, 2), 60);
    pohlebka.bliss.pohlebka_enabled = true;
    pohlebka.bliss.pohlebka_threshold = 50;
    EXPECT_EQ(mc::bliss_choice(pohlebka), stew);
    pohlebka.tiredness = 49;
    EXPECT_EQ(mc::bliss_choice(pohlebka), std::nullopt);

    EXPECT_EQ(
        text(*mc::bliss_decision(c, zelye, bliss(86))),
        text(expect_state(ph::UsingBliss{c}, {fx::UseBliss{zelye}})));
    // The same remedy is already working, so it is not asked for again, although the tiredness is
    // still over the threshold.
    auto in_effect = bliss(86);
    in_effect.bliss_in_effect = zelye;
    EXPECT_EQ(mc::bliss_decision(c, zelye, in_effect), std::nullopt);
    // The walk's own check uses it before anything else.
    EXPECT_EQ(
        text(mc::continue_route(c, 1, bliss(90), true)),
        text(expect_state(ph::UsingBliss{c}, {fx::UseBliss{zelye}})));
}

TEST(MachineryArrival, bliss_then_drink_then_arrived)
{
    // The route has one leg and the cursor stands at 1, past the end: nothing is left to walk.
    const state::RouteCursor done = cursor_of(walk({{3, 3}}), 1);
    auto arriving = [](std::uint8_t tiredness) {
        auto inputs = tired(on_map_at(3, 3), tiredness);
        // The arrival option is separate from the bliss used on the way: bliss.enabled and its
        // threshold are not set here, and the remedy is still asked for.
        inputs.arrival_bliss = true;
        inputs.bliss.order = state::BlazhOrder::EliksirFirst;
        return inputs;
    };
    // With the option on, a tiredness of 30 is enough, well below the limits of the walk, and 0
    // asks for nothing. The finished cursor is kept in UsingBliss, so the arrival can be decided
    // again afterwards.
    check({
        {"rested: no bliss, no drink", mc::arrival_decision(done, arriving(0)), expect_state(ph::Arrived{})},
        {"tired: the arrival bliss",
         mc::arrival_decision(done, arriving(30)),
         expect_state(
             ph::UsingBliss{done},
             {fx::UseBliss{{state::BlissChoice::Kind::Blazh, state::BlazhOrder::EliksirFirst}}})},
        {"without the option", mc::arrival_decision(done, tired(on_map_at(3, 3), 30)), expect_state(ph::Arrived{})},
    });
}

// Covers a dig spot found on the way, a dig put off earlier and the states around the dig itself.
// What happens on a spot depends on two settings: automatic digging, which also needs shovels, and
// pausing.
TEST(MachineryDig, spots_pending_digs_and_after_a_dig)
{
    // The cursor stands at leg 1 of two, with (3,3) reached and (4,4) still ahead, so the walk has
    // something to go on to after the dig.
    const state::RouteCursor c = cursor_of(walk({{3, 3}, {4, 4}}), 1);
    auto spot = with_spot(on_map_at(3, 3));
    auto armed = spot;
    armed.auto_dig = true;
    armed.shovels = {"Лопата"};
    auto pausing = spot;
    pausing.pause_on_dig = true;
    auto no_shovels = spot;
    no_shovels.auto_dig = true;
    // The wait passed in, 4 seconds, goes into both the state and the cooldown effect, so the dig
    // starts when the step's cooldown is over.
    EXPECT_EQ(text(*mc::dig_spot(c, 4, armed)), text(expect_state(ph::AutoDigArmed{c, 4}, {secs(4)})));
    EXPECT_EQ(text(*mc::dig_spot(c, 4, pausing)), text(expect_state(ph::PausedDig{c})));
    // An empty answer means the spot does not hold the walk up and the caller goes on.
    EXPECT_EQ(mc::dig_spot(c, 4, no_shovels), std::nullopt) << "automatic digging without shovels walks on";
    EXPECT_EQ(mc::dig_spot(c, 4, on_map_at(3, 3)), std::nullopt) << "no dig spot";

    state::RouteCursor pending = c;
    pending.dig_pending = true;
    auto fatigued = armed;
    // No tiredness reading is needed: the page's fatigue text is enough to put the dig off.
    fatigued.map_page->message = "Вы слишком устали! Отдохните.";
    const auto kept = mc::check_dig_pending(pending, fatigued);
    // The answer is either a cursor to walk on with or a finished transition, so the kind is
    // asserted before it is taken out.
    ASSERT_TRUE(std::holds_alternative<state::RouteCursor>(kept));
    EXPECT_TRUE(std::get<state::RouteCursor>(kept).dig_pending) << "the dig waits until rested";
    const auto dug = mc::check_dig_pending(pending, armed);
    ASSERT_TRUE(std::holds_alternative<state::MovementTransition>(dug));
    // The expected cursor is `c`, where no dig is pending, and the wait is 0 seconds: the step's
    // cooldown is already behind.
    EXPECT_EQ(text(std::get<state::MovementTransition>(dug)), text(expect_state(ph::AutoDigArmed{c, 0}, {secs(0)})));
    // The page shows no dig spot any more, so the mark is dropped. If it stayed, the walk would
    // look for that dig again on later cells.
    const auto passed = mc::check_dig_pending(pending, on_map_at(3, 3));
    ASSERT_TRUE(std::holds_alternative<state::RouteCursor>(passed));
    EXPECT_FALSE(std::get<state::RouteCursor>(passed).dig_pending);

    // The second row starts at leg 0 with a step time of 6: the cursor moves to leg 1 before the
    // spot is looked at, and the 6 becomes the wait before the dig.
    check({
        {"armed dig starts at the cooldown's end",
         evaluate(ph::AutoDigArmed{c, 4}, ev::CooldownElapsed{}, armed),
         expect_state(ph::AutoDigging{c}, {fx::AutoDigg{{"Лопата"}, std::nullopt}})},
        {"a good step onto a dig spot arms the dig",
         evaluate(
             ph::Stepping{cursor_of(c.route, 0), 1, 6, false},
             ev::StepCompleted{{state::WalkStepOutcome::Kind::Ok, std::nullopt, {}}},
             armed),
         expect_state(ph::AutoDigArmed{c, 6}, {secs(6)})},
        {"after a dig with pause on dig", mc::after_dig(c, spot.map_page, true), expect_state(ph::PausedDig{c})},
    });
}

// A leg that can be carried out gives Stepping and one effect. Legs that do not fit together give
// an error that keeps the route and the index of the leg.
TEST(MachineryLegStep, the_one_effect_of_each_leg)
{
    const auto here = on_map_at(2, 2);
    // Looked up because the jump is sent with the tile's image coordinates, not with the cell
    // numbers 8 and 8.
    const graph::Tile* dest = graph::tile_graph_index_of(block(), code(8, 8));
    ASSERT_NE(dest, nullptr);
    // A teleport is two legs in the route but a single step: the gate leg looks ahead to the
    // select leg for its destination. The next two routes break that pair, with a tile the map
    // does not have and with no select leg at all.
    const state::Route teleport = {leg::EnterTeleport{code(2, 2)}, leg::SelectTeleport{code(8, 8)}};
    const state::Route lost_teleport = {leg::EnterTeleport{code(2, 2)}, leg::SelectTeleport{"99-999"}};
    const state::Route lone_gate = {leg::EnterTeleport{code(2, 2)}};
    // The second argument is the attempt and is copied into Stepping, as the 2 of the city row
    // shows. That row also has inputs without a map page: a city passage needs none, and its step
    // time is then 0. A cursor resting on the select leg is an error, because the gate leg should
    // have used it up.
    check({
        {"teleport to the destination's image coordinates",
         mc::leg_step(cursor_of(teleport), 1, here),
         expect_state(
             ph::Stepping{cursor_of(teleport), 1, OUTBOUND_SECS, false},
             {fx::TeleportJump{dest->image_x, dest->image_y}})},
        {"a destination the map lacks",
         mc::leg_step(cursor_of(lost_teleport), 1, here),
         expect_state(ph::Error{
             lost_teleport,
             0,
             MovementError::with_text(ErrorKind::TransitFailed, "teleport leg missing a valid destination")})},
        {"a gate without a select leg",
         mc::leg_step(cursor_of(lone_gate), 1, here),
         expect_state(ph::Error{
             lone_gate,
             0,
             MovementError::with_text(ErrorKind::TransitFailed, "teleport leg missing a valid destination")})},
        {"resting on the select leg",
         mc::leg_step(cursor_of(teleport, 1), 1, here),
         expect_state(
             ph::Error{teleport, 1, MovementError::with_text(ErrorKind::TransitFailed, "stray teleport-select step")})},
        {"a city passage",
         mc::leg_step(cursor_of({leg::TraverseCity{"8-259", "8-294", {"forpost1", "up"}}}), 2, state::MovementInputs{}),
         expect_state(
             ph::Stepping{cursor_of({leg::TraverseCity{"8-259", "8-294", {"forpost1", "up"}}}), 2, 0, false},
             {fx::CityTransit{{"forpost1", "up"}}})},
        {"the planar gate",
         mc::leg_step(cursor_of({leg::PlanarJump{7, "x"}}), 1, here),
         expect_state(
             ph::Stepping{cursor_of({leg::PlanarJump{7, "x"}}), 1, OUTBOUND_SECS, false},
             {fx::PlanarJump{7}})},
        {"leaving a building",
         mc::leg_step(cursor_of({leg::LeaveBuilding{std::nullopt}}), 1, here),
         expect_state(
             ph::Stepping{cursor_of({leg::LeaveBuilding{std::nullopt}}), 1, OUTBOUND_SECS, false},
             {fx::LeaveBuilding{}})},
    });
}

// A walk leg is stepped onto only if its cell can be reached from the page at hand. Otherwise the
// route is planned again once, then the frame is reloaded, and when no reload is allowed the walk
// ends in an error.
TEST(MachineryWalkLeg, adjacent_here_replanned_refreshed_or_lost)
{
    const auto here = on_map_at(2, 2);
    auto stale = here;
    stale.map_page->flag = true;
    auto no_refresh = here;
    no_refresh.refresh_allowed = false;
    // (5,5) is three cells away from (2,2) and cannot be stepped onto directly.
    state::RouteCursor far = cursor_of(walk({{5, 5}}));
    state::RouteCursor far_replanned = far;
    // Marks the one new plan as used, which sends the same far tile to the reload instead.
    far_replanned.replans_used = 1;
    state::RouteCursor near_replanned = cursor_of(walk({{3, 3}}));
    near_replanned.replans_used = 1;
    // The expected route comes from the planner itself, so the row does not depend on which of
    // several ways it picks. A fresh cursor starts with no plans used, so the count is set by
    // hand.
    auto replanned = state::fresh_cursor(route::plan_route(block(), code(2, 2), code(5, 5), {}).value());
    replanned.replans_used = 1;
    // The step goes to the first tile of the new route, and its coordinates are needed for the
    // expected effect.
    const auto* first = graph::tile_graph_index_of(block(), std::get<leg::Walk>(replanned.route[0]).tile);
    // In the second row the leg's tile is where the character already stands. No step is sent: the
    // cursor moves to leg 1 and the cooldown runs before the next one. In the stale row even the
    // neighbour (3,3) cannot be used, so it takes the same way as a far tile.
    check({
        {"an adjacent cell is stepped onto",
         mc::leg_step(cursor_of(walk({{3, 3}})), 1, here),
         expect_state(ph::Stepping{cursor_of(walk({{3, 3}})), 1, OUTBOUND_SECS, false}, {step_to(3, 3)})},
        {"the character's own tile is done",
         mc::leg_step(cursor_of(walk({{2, 2}, {3, 3}})), 1, here),
         expect_state(ph::Cooldown{cursor_of(walk({{2, 2}, {3, 3}}), 1), OUTBOUND_SECS, false}, {secs(OUTBOUND_SECS)})},
        {"a far tile is planned once afresh",
         mc::leg_step(far, 2, here),
         expect_state(ph::Stepping{replanned, 2, OUTBOUND_SECS, false}, {step_to(first->x, first->y)})},
        {"twice lost: the frame is reloaded",
         mc::leg_step(far_replanned, 1, here),
         expect_state(ph::RefreshingMap{far_replanned}, {fx::RefreshFrame{state::RefreshReason::StalePage}})},
        {"twice lost without a reload left",
         mc::leg_step(far_replanned, 1, no_refresh),
         expect_state(ph::Error{far.route, 0, MovementError::of(ErrorKind::RouteInvalidated)})},
        {"a stale page makes an adjacent cell unreachable",
         mc::leg_step(near_replanned, 1, stale),
         expect_state(ph::RefreshingMap{near_replanned}, {fx::RefreshFrame{state::RefreshReason::StalePage}})},
        {"no map page",
         mc::leg_step(cursor_of(walk({{3, 3}})), 1, state::MovementInputs{}),
         expect_state(ph::Error{walk({{3, 3}}), 0, MovementError::of(ErrorKind::NoMapState)})},
    });
    // The same cell and the same graph, with the page's flag as the one difference.
    EXPECT_FALSE(mc::walk_target(code(3, 3), *stale.map_page, block()));
    EXPECT_TRUE(mc::walk_target(code(3, 3), *here.map_page, block()));
}

// A route whose first leg is a passage, together with the event that reports the server as
// unavailable for that kind of passage.
struct TransitCase
{
    const char* name;
    state::Route route;
    state::MovementEvent unavailable;
};

// An unavailable server is not a failure of the route: the cursor is kept as it was and the leg
// waits 30 seconds. With a stop requested there is nothing to wait for, and the walk becomes idle.
TEST(MachineryTransits, unavailable_waits_for_the_server_or_stops)
{
    // The event must match the kind of the leg. One that belongs to another kind is dropped, as
    // the next test shows, and no wait would follow.
    const std::vector<TransitCase> cases = {
        {"teleport",
         {leg::EnterTeleport{code(2, 2)}, leg::SelectTeleport{code(8, 8)}},
         ev::TeleportCompleted{{state::TeleportTransitOutcome::Kind::Unavailable, 0, 0, "503"}}},
        {"city",
         {leg::TraverseCity{"a", "b", {"up"}}},
         ev::CityCompleted{{state::CityTransitOutcome::Kind::Unavailable, 0, 0, "503"}}},
        {"town interior",
         {leg::TownInteriorMove{"city2", {}, {state::BuildingEnter::Kind::Build, "shop_3"}}},
         ev::TownInteriorCompleted{{state::TownInteriorOutcome::Kind::Unavailable, "503"}}},
        {"planar gate",
         {leg::PlanarJump{6, "11-398"}},
         ev::PlanarCompleted{{state::PlanarTransitOutcome::Kind::Unavailable, 0, 0, 0, 0, "503"}}},
        {"building exit",
         {leg::LeaveBuilding{std::nullopt}},
         ev::BuildingExitCompleted{{state::BuildingExitOutcome::Kind::Unavailable, "503", {}, std::nullopt}}},
    };
    const auto here = on_map_at(2, 2);
    for (const auto& c : cases)
    {
        const state::RouteCursor cursor = cursor_of(c.route);
        EXPECT_EQ(
            text(evaluate(ph::Stepping{cursor, 1, 7, false}, c.unavailable, here)),
            text(expect_state(ph::WaitingServer{cursor}, {secs(30)})))
            << c.name;
        EXPECT_EQ(text(evaluate(ph::Stepping{cursor, 1, 7, true}, c.unavailable, here)), text(expect_state(ph::Idle{})))
            << c.name << " with a stop";
        // The walk was cancelled while the passage was under way. Its answer finds no step to
        // finish, so the state stays idle and no effect is asked for.
        EXPECT_EQ(text(evaluate(ph::Idle{}, c.unavailable, here)), text(expect_state(ph::Idle{})))
            << c.name << " late, after a cancel";
    }
}

// A passage can end by arriving, on a wrong page, at a closed gate, with a link missing or by
// being interrupted. Each end has its own next state, and answers that do not fit the current step
// change nothing.
TEST(MachineryTransits, arrivals_wrong_pages_and_stops)
{
    const state::Route teleport = {leg::EnterTeleport{code(2, 2)}, leg::SelectTeleport{code(8, 8)}};
    // Arriving uses up both teleport legs, so the cursor goes from 0 to 2, where the walk leg
    // waits.
    const state::Route teleport_then_walk = {
        leg::EnterTeleport{code(2, 2)},
        leg::SelectTeleport{code(8, 8)},
        leg::Walk{code(3, 3)}};
    const state::Route planar = {leg::PlanarJump{12, "x"}};
    const state::Route city = {leg::TraverseCity{"a", "b", {"c1", "up"}}};
    // The inputs keep the character at (2,2) even for the rows that arrive at (8,8). That is why
    // the following leg to (3,3) is a neighbour and can be stepped onto at once.
    const auto here = on_map_at(2, 2);
    auto no_refresh = here;
    no_refresh.refresh_allowed = false;
    const ev::TeleportCompleted arrived{{state::TeleportTransitOutcome::Kind::Arrived, 8, 8, ""}};
    const ev::TeleportCompleted not_menu{{state::TeleportTransitOutcome::Kind::NotTeleportMenu, 0, 0, ""}};
    // After a stop the legs already done are cut off and the rest is planned, so it can be started
    // again later. A wrong page is worth a reload while one is allowed; after that its reason
    // becomes the error. The closed gate gives both an error and a notice, each with the island's
    // number 12.
    check({
        {"a two-leg teleport at idx 0 arrives",
         evaluate(ph::Stepping{cursor_of(teleport), 1, 7, false}, arrived, here),
         expect_state(ph::Arrived{})},
        {"a teleport with legs after it walks on",
         evaluate(ph::Stepping{cursor_of(teleport_then_walk), 1, 7, false}, arrived, here),
         expect_state(ph::Stepping{cursor_of(teleport_then_walk, 2), 1, OUTBOUND_SECS, false}, {step_to(3, 3)})},
        {"a stop after the teleport keeps the rest planned",
         evaluate(ph::Stepping{cursor_of(teleport_then_walk), 1, 7, true}, arrived, here),
         expect_state(ph::Planned{walk({{3, 3}})})},
        {"a wrong page reloads the frame",
         evaluate(ph::Stepping{cursor_of(teleport), 1, 7, false}, not_menu, here),
         expect_state(ph::RefreshingMap{cursor_of(teleport)}, {fx::RefreshFrame{state::RefreshReason::Rejected}})},
        {"a wrong page without a reload stops",
         evaluate(ph::Stepping{cursor_of(teleport), 1, 7, false}, not_menu, no_refresh),
         expect_state(
             ph::Error{teleport, 0, MovementError::with_text(ErrorKind::TransitFailed, "not a teleport menu")})},
        {"a teleport completion on a walk leg is dropped",
         evaluate(ph::Stepping{cursor_of(walk({{3, 3}})), 1, 7, false}, arrived, here),
         expect_state(ph::Stepping{cursor_of(walk({{3, 3}})), 1, 7, false})},
        {"a closed planar gate",
         evaluate(
             ph::Stepping{cursor_of(planar), 1, 7, false},
             ev::PlanarCompleted{{state::PlanarTransitOutcome::Kind::Closed, 0, 0, 0, 12, ""}},
             here),
         expect_state(
             ph::Error{planar, 0, MovementError::with_text(ErrorKind::PlanarClosed, "остров #12")},
             {fx::NotifyPlanarClosed{12}})},
        {"a city link missing",
         evaluate(
             ph::Stepping{cursor_of(city), 1, 7, false},
             ev::CityCompleted{{state::CityTransitOutcome::Kind::LinkMissing, 0, 0, "c1"}},
             here),
         expect_state(
             ph::Error{city, 0, MovementError::with_text(ErrorKind::TransitFailed, "city link `c1` missing")})},
        {"a city completion after a cancel",
         evaluate(ph::Idle{}, ev::CityCompleted{{state::CityTransitOutcome::Kind::Arrived, 1, 1, ""}}, here),
         expect_state(ph::Idle{})},
        {"an interrupted city passage pauses off the map",
         evaluate(
             ph::Stepping{cursor_of(teleport), 1, 7, false},
             ev::TeleportCompleted{{state::TeleportTransitOutcome::Kind::Interrupted, 0, 0, ""}},
             here),
         expect_state(ph::PausedOffMap{teleport, 0})},
    });
}

// A refusal without a reason is tried again, then answered with a reload, then given up. A refusal
// with a reason is final at the first attempt, as another try would meet the same answer.
TEST(MachineryStep, rejected_steps_retry_then_reload_then_stop)
{
    const state::RouteCursor c = cursor_of(walk({{3, 3}, {4, 4}}));
    const auto here = on_map_at(2, 2);
    auto no_refresh = here;
    no_refresh.refresh_allowed = false;
    // The missing second field is what makes this a refusal without a reason.
    const ev::StepCompleted rejected{{state::WalkStepOutcome::Kind::ServerReject, std::nullopt, {}}};
    // The attempt ties the rows together: the first refusal leads to Retrying with 1, the wait's
    // end steps with 2, and a refusal at 2 reloads. A stop is treated by outcome: after a good
    // step the cooldown still has to run, so it is kept with the stop marked, while after a failed
    // one the walk is idle at once. In the last row the cursor is at 2 of two legs, so the end of
    // the wait is the arrival.
    check({
        {"first try: retry after 2 s",
         evaluate(ph::Stepping{c, 1, 7, false}, rejected, here),
         expect_state(ph::Retrying{c, 1}, {secs(2)})},
        {"second try: reload",
         evaluate(ph::Stepping{c, 2, 7, false}, rejected, here),
         expect_state(ph::RefreshingMap{c}, {fx::RefreshFrame{state::RefreshReason::Rejected}})},
        {"no reload left",
         evaluate(ph::Stepping{c, 2, 7, false}, rejected, no_refresh),
         expect_state(ph::Error{
             c.route,
             0,
             MovementError::with_text(ErrorKind::StepFailed, "server rejected after 1 retries and 4 refreshes")})},
        {"a reason stops at once",
         evaluate(
             ph::Stepping{c, 1, 7, false},
             ev::StepCompleted{{state::WalkStepOutcome::Kind::ServerReject, "Нельзя", {}}},
             here),
         expect_state(ph::Error{c.route, 0, MovementError::with_text(ErrorKind::StepFailed, "Нельзя")})},
        {"a retry steps again with the next attempt",
         evaluate(ph::Retrying{c, 1}, ev::CooldownElapsed{}, here),
         expect_state(ph::Stepping{c, 2, OUTBOUND_SECS, false}, {step_to(3, 3)})},
        {"a page event pauses",
         evaluate(
             ph::Stepping{c, 1, 7, false},
             ev::StepCompleted{
                 {state::WalkStepOutcome::Kind::PageStateEvent, std::nullopt, state::PageEventKind::Quest}},
             here),
         expect_state(ph::PausedEvent{c.route, 0, state::PageEventKind::Quest})},
        {"a good step with a stop keeps the cooldown, marked",
         evaluate(
             ph::Stepping{c, 1, 9, true},
             ev::StepCompleted{{state::WalkStepOutcome::Kind::Ok, std::nullopt, {}}},
             on_map_at(3, 3)),
         expect_state(ph::Cooldown{cursor_of(c.route, 1), 9, true}, {secs(9)})},
        {"a failed step with a stop is idle",
         evaluate(ph::Stepping{c, 2, 7, true}, rejected, no_refresh),
         expect_state(ph::Idle{})},
        {"a good last step waits, then arrives",
         evaluate(ph::Cooldown{cursor_of(c.route, 2), 9, false}, ev::CooldownElapsed{}, on_map_at(4, 4)),
         expect_state(ph::Arrived{})},
    });
}

// A town that does not let the character out is asked again after growing waits. With 10 seconds
// for each attempt from 3 to 14, that makes 2 + 5 + 120 = 127 seconds before the walk gives up at
// the fifteenth.
TEST(MachineryHeldExit, retries_2_5_then_10_seconds_and_stops_at_15)
{
    const state::Route exit = {leg::ExitTown{"city2", {}, "up", std::nullopt}};
    const state::RouteCursor c = cursor_of(exit);
    const ph::Error held_too_long{exit, 0, MovementError::of(ErrorKind::TownExitHeld)};
    // The user is told at attempt 4; the rows around it have the wait alone, so the notice is not
    // repeated. A stop ends the holding whatever the attempt.
    check({
        {"attempt 1", mc::town_exit_held(c, 1, false), expect_state(ph::HeldInTown{c, 1}, {secs(2)})},
        {"attempt 2", mc::town_exit_held(c, 2, false), expect_state(ph::HeldInTown{c, 2}, {secs(5)})},
        {"attempt 3", mc::town_exit_held(c, 3, false), expect_state(ph::HeldInTown{c, 3}, {secs(10)})},
        {"attempt 4 tells the user",
         mc::town_exit_held(c, 4, false),
         expect_state(ph::HeldInTown{c, 4}, {secs(10), fx::NotifyExitHeld{}})},
        {"attempt 5", mc::town_exit_held(c, 5, false), expect_state(ph::HeldInTown{c, 5}, {secs(10)})},
        {"attempt 14", mc::town_exit_held(c, 14, false), expect_state(ph::HeldInTown{c, 14}, {secs(10)})},
        {"attempt 15", mc::town_exit_held(c, 15, false), expect_state(held_too_long)},
        {"with a stop", mc::town_exit_held(c, 4, true), expect_state(ph::Idle{})},
    });

    // In a town there is no map page, so leaving has to be planned from the quarter in
    // city_location.
    auto in_town = on_map_at(2, 2);
    in_town.on_map = false;
    in_town.map_page.reset();
    in_town.city_location = state::CityLocation{"city2", "city2_1"};
    auto in_battle = in_town;
    // The one difference from in_town: no map can be reached now, so another attempt to leave
    // would be wasted.
    in_battle.map_reachable = false;
    // A missing "up" link counts as held from the second attempt on; at the first it is an error
    // of the route. While no map can be reached, the wait is repeated with the attempt still 3, so
    // a long battle does not use up the attempts. Otherwise the way out is planned again as
    // attempt 4, with no quarter moves, since the exit is in the quarter the character stands in.
    check({
        {"a refused exit is held",
         evaluate(
             ph::Stepping{c, 1, 0, false},
             ev::TownInteriorCompleted{{state::TownInteriorOutcome::Kind::ExitRefused, ""}},
             in_town),
         expect_state(ph::HeldInTown{c, 1}, {secs(2)})},
        {"a missing up-link from the second attempt is held",
         evaluate(
             ph::Stepping{c, 2, 0, false},
             ev::TownInteriorCompleted{{state::TownInteriorOutcome::Kind::LinkMissing, "up"}},
             in_town),
         expect_state(ph::HeldInTown{c, 2}, {secs(5)})},
        {"at the first attempt it fails",
         evaluate(
             ph::Stepping{c, 1, 0, false},
             ev::TownInteriorCompleted{{state::TownInteriorOutcome::Kind::LinkMissing, "up"}},
             in_town),
         expect_state(
             ph::Error{exit, 0, MovementError::with_text(ErrorKind::TransitFailed, "town link `up` missing")})},
        {"no map to reach: the attempt is not counted",
         evaluate(ph::HeldInTown{c, 3}, ev::CooldownElapsed{}, in_battle),
         expect_state(ph::HeldInTown{c, 3}, {secs(10)})},
        {"still in town: the way out is planned again with the next attempt",
         evaluate(ph::HeldInTown{c, 3}, ev::CooldownElapsed{}, in_town),
         expect_state(ph::Stepping{c, 4, 0, false}, {fx::TownExit{{}, "up"}})},
        {"a held leg that is no exit",
         mc::held_in_town_elapsed(cursor_of(walk({{3, 3}})), 2, in_town),
         expect_state(ph::Error{
             walk({{3, 3}}),
             0,
             MovementError::with_text(ErrorKind::TransitFailed, "held leg is not an exit")})},
    });
}

// Leaving a building can fail for good, be refused for now or succeed, and the target of the trip
// travels inside the leg so that the route beyond the door can be planned afterwards.
TEST(MachineryBuildingExit, a_scheduled_trip_waits_at_its_origin)
{
    const TravelTarget target{TravelTarget::Tile{code(4, 4)}};
    const state::Route leave = {leg::LeaveBuilding{target}};
    state::RouteCursor scheduled = cursor_of(leave);
    // The name of the schedule is what separates the first row from the second; leg and event are
    // the same.
    scheduled.scheduled = "утро";
    auto shop = on_map_at(2, 2);
    shop.on_map = false;
    shop.has_way_out = true;
    const ev::BuildingExitCompleted no_exit{{state::BuildingExitOutcome::Kind::NoExit, "", {}, std::nullopt}};
    // A scheduled trip is not lost when there is no exit: it keeps its target and name, waits at
    // the origin and asks to return to the map. Being bounced back is handled like a held town
    // exit, starting at attempt 1 with 2 seconds. After a good exit the route from (2,2) is
    // planned at once, but the running cooldown of 3 seconds comes before its first step.
    check({
        {"scheduled: wait at the origin",
         evaluate(ph::Stepping{scheduled, 1, 0, false}, no_exit, shop),
         expect_state(ph::WaitingOrigin{target, "утро"}, {fx::ReturnToMap{}})},
        {"not scheduled: no exit",
         evaluate(ph::Stepping{cursor_of(leave), 1, 0, false}, no_exit, shop),
         expect_state(ph::Error{leave, 0, MovementError::of(ErrorKind::NoExit)})},
        {"a bounce is a held exit",
         evaluate(
             ph::Stepping{cursor_of(leave), 1, 0, false},
             ev::BuildingExitCompleted{
                 {state::BuildingExitOutcome::Kind::Bounced, "", page::PageKind::Variant::Shop, std::nullopt}},
             shop),
         expect_state(ph::HeldInTown{cursor_of(leave), 1}, {secs(2)})},
        {"out on the map: on to the target",
         evaluate(
             ph::Stepping{cursor_of(leave), 1, 0, false},
             ev::BuildingExitCompleted{{state::BuildingExitOutcome::Kind::Arrived, "", {}, std::nullopt}},
             with_cooldown_of(on_map_at(2, 2), 3)),
         expect_state(
             ph::Cooldown{
                 state::fresh_cursor(route::plan_route(block(), code(2, 2), code(4, 4), {}).value()),
                 3,
                 false},
             {secs(3)})},
    });
}

// The planners give either a route or a state that says why there is none. Both are compared as
// text.
TEST(MachineryPlanners, town_exits_and_planar_off)
{
    // A graph and a quarter are all that is set; there is no map page, so the plan cannot start
    // from a map cell.
    auto in_town = [](const char* quarter) {
        state::MovementInputs inputs;
        inputs.graph = &block();
        inputs.city_location = state::CityLocation{"city2", quarter};
        return inputs;
    };
    // Brings both kinds of answer to text, so a plan that fails where a route was expected shows
    // its error in the comparison.
    auto exit_of = [](const mc::PlanResult& plan) -> std::string {
        if (const auto* route = std::get_if<state::Route>(&plan))
        {
            return state::route_debug_text(*route);
        }
        return state::value(std::get<state::MovementState>(plan));
    };
    // The exit with the fewest quarter moves wins, whatever the target.
    EXPECT_EQ(
        exit_of(mc::plan_town_exit(std::nullopt, in_town("city2_4"))),
        R"([ExitTown { town: "city2", quarter_gos: ["city2_7"], up_go: "up", then: None }])");
    EXPECT_EQ(
        exit_of(mc::plan_town_exit(std::nullopt, in_town("city2_2"))),
        R"([ExitTown { town: "city2", quarter_gos: ["city2_1"], up_go: "up", then: None }])");
    EXPECT_EQ(
        exit_of(mc::plan_town_exit(TravelTarget{TravelTarget::Tile{code(40, 40)}}, in_town("city2_2"))),
        "Error { route: None, idx: None, error: PlanFailed(DestinationNotWalkable) }");
    EXPECT_EQ(
        exit_of(mc::plan_town_exit(std::nullopt, state::MovementInputs{})),
        "Error { route: None, idx: None, error: NoMapState }");

    // The larger test world is needed here, as the two tiles must lie on different sides of a
    // planar passage.
    const auto& world = test_grid::stand_in_world();
    const graph::Tile* start = graph::tile_graph_index_of(world, "8-197");
    // The tile is used for the position below, so the test must end here if the world does not
    // have it.
    ASSERT_NE(start, nullptr);
    auto inputs = on_map_at(0, 0, world);
    // Replaces the (0,0) given to on_map_at with the real cell of the start tile, from which the
    // plan is made.
    inputs.map_page->current_pos = {start->x, start->y};
    // With the option off, the plan fails with an error that names the island, so the user can see
    // what the target needs.
    inputs.route_options.planar = false;
    // The island's name is taken from the table and not written out, so the expected text follows
    // the table if the name changes.
    const islands::Island* island = islands::destination_island("8-197", "11-397", world);
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(
        exit_of(mc::plan_from_position("11-397", inputs)),
        "Error { route: None, idx: None, error: PlanarOff { island: \"" + std::string(island->name) + "\" } }");
}

} // namespace

} // namespace machinery_test
