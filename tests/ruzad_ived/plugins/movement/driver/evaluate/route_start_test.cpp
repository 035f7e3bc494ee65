/*
 * Checks the transition that evaluate returns for one phase, one event and one set of inputs, with
 * the next phase and its effects written out as the expected value. Most tests build a table of
 * rows and hand it to run, which evaluates the rows one by one. Nothing is carried from row to
 * row; where a sequence matters, the test passes the phase from the first call into the second
 * itself. Expected routes often come from the route planner, so those rows pin how a route is used
 * and not which tiles it crosses. Off-map rows start from off_map, map rows from on_map_at.
 */
#include "ruzad_ived/plugins/movement/driver/evaluate/route_start.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/driver/fixture.hpp"
#include "ruzad_ived/plugins/movement/stand_in_world.hpp"

namespace route_start_test
{

namespace
{

using namespace test_movement;
namespace route = ruzad_ived::plugins::movement::route;
using ruzad_ived::plugins::movement::driver::evaluate::route_start::evaluate;
using state::MovementError;
using ErrorKind = state::MovementError::Kind;
using state::TravelTarget;

// One row of a table. It stays a plain aggregate because the rows are brace lists filled by
// position, so reordering the fields would break every table in the file.
struct Case
{
    const char* name;
    state::MovementState current;
    state::MovementEvent event;
    // Held by value, so many rows can share one prepared set of inputs. The tests also rely on
    // copies being independent down to the map page: at_column_180 moves its own page to column
    // 180 while here must still stand at (2, 2).
    state::MovementInputs inputs;
    state::MovementTransition expected;
};

// Uses EXPECT and not ASSERT, so a failing row is reported by name and the rows after it still
// run. The text comparison gives a readable difference, the value comparison catches what the text
// leaves out.
void run(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        const auto got = evaluate(c.current, c.event, c.inputs);
        EXPECT_EQ(text(got), text(c.expected)) << c.name << "\n  event: " << state::value(c.event);
        // The Debug texts hide the action codes; the values do not.
        EXPECT_TRUE(got == c.expected) << c.name;
    }
}

// The walk from (2, 2) to (x, y) as the route planner makes it.
state::Route planned_from_2_2(int x, int y)
{
    // The empty last argument plans without any route options. The inputs in the rows that use
    // this helper set none either; a row that did would need its expected route planned with the
    // same options.
    auto planned = route::plan_route(block(), code(2, 2), code(x, y), {});
    // ASSERT macros need a function returning void, so a missing plan is only recorded here and an
    // empty route handed back in its place.
    EXPECT_TRUE(planned);
    return planned.value_or(state::Route{});
}

// The step onto a walk leg's tile, as the page at (2, 2) lists it.
fx::Walk step_to(const state::RouteLeg& walk_leg)
{
    // The leg must be a Walk, as std::get throws on any other kind, and its tile must belong to
    // block(), as the lookup result is dereferenced on the next line.
    const auto* tile = graph::tile_graph_index_of(block(), std::get<leg::Walk>(walk_leg).tile);
    // The effect carries the seconds as text while the Stepping phase holds them as a number. Both
    // sides use OUTBOUND_SECS, so a row expects the same duration in its phase and in its effect.
    return fx::Walk{tile->x, tile->y, vcode(tile->x, tile->y), std::to_string(OUTBOUND_SECS)};
}

// Takes the inputs by value, so the caller's set stays without a cooldown. Flag and seconds are
// set together because each matters alone: an active cooldown of 0 s does not delay a start, and
// seconds without the flag are ignored.
state::MovementInputs with_cooldown(state::MovementInputs inputs, std::uint16_t secs)
{
    inputs.cooldown_active = true;
    inputs.cooldown_secs = secs;
    return inputs;
}

// Inputs with a graph but no map page, so the position on the grid is unknown. The two flags
// decide what a scheduled start does: way out and reachable map give a LeaveBuilding leg; a way
// out without a reachable map waits; no way out with a reachable map waits and also emits
// ReturnToMap.
state::MovementInputs off_map(bool way_out, bool reachable)
{
    state::MovementInputs inputs;
    inputs.graph = &block();
    inputs.has_way_out = way_out;
    inputs.map_reachable = reachable;
    return inputs;
}

// Needs inputs that already have a map page. The order is part of the tests: an Inf button comes
// first, so simply taking the first button would be wrong, and there are two Dri buttons, so
// expecting "d1" shows that the first match wins.
state::MovementInputs with_buttons(state::MovementInputs inputs)
{
    inputs.map_page->mapbt = {
        button(ButtonKind::Inf, "i1"),
        button(ButtonKind::Dri, "d1"),
        button(ButtonKind::Dig, "g1"),
        button(ButtonKind::Dri, "d2")};
    return inputs;
}

// A walk request only makes a plan; the player has to start it separately. During a cooldown the
// new route replaces the old cursor, the remaining seconds stay and the stop mark, the last field,
// is set. A request for the tile already reached gives Arrived from Idle but leaves a step in
// flight as it is.
TEST(EvaluateWalkTo, plans_and_leaves_a_running_cooldown_armed)
{
    const state::Route r = planned_from_2_2(4, 2);
    // Goes to a different tile than the new route, so a result that kept the old cursor would not
    // match.
    const state::RouteCursor old = cursor_of(walk({{3, 3}}));
    const auto here = on_map_at(2, 2);
    auto at_column_180 = here;
    // The page is present here and only its position is out of range. The expected error is
    // NoMapState, the one for an unusable map, and not a planning error about the destination.
    at_column_180.map_page->current_pos.x = 180;
    auto at_row_114 = here;
    at_row_114.map_page->current_pos.y = 114;
    const ev::WalkTo to_4_2{code(4, 2), state::WalkOrigin::Player};
    const ph::Error no_map{std::nullopt, std::nullopt, MovementError::of(ErrorKind::NoMapState)};
    run({
        {"idle plans only", ph::Idle{}, to_4_2, here, expect_state(ph::Planned{r})},
        {"a cooldown keeps its seconds and marks the stop",
         ph::Cooldown{old, 12, false},
         to_4_2,
         here,
         expect_state(ph::Cooldown{state::fresh_cursor(r), 12, true})},
        {"a halted cooldown too",
         ph::HaltedCooldown{9},
         to_4_2,
         here,
         expect_state(ph::Cooldown{state::fresh_cursor(r), 9, true})},
        {"a drink cooldown stays one",
         ph::DrinkCooldown{old, 4, false},
         to_4_2,
         here,
         expect_state(ph::DrinkCooldown{state::fresh_cursor(r), 4, true})},
        {"already there from idle",
         ph::Idle{},
         ev::WalkTo{code(2, 2), state::WalkOrigin::Player},
         here,
         expect_state(ph::Arrived{})},
        {"already there while stepping changes nothing",
         ph::Stepping{old, 1, 7, false},
         ev::WalkTo{code(2, 2), state::WalkOrigin::Player},
         here,
         expect_state(ph::Stepping{old, 1, 7, false})},
        {"column 180 is off the grid", ph::Idle{}, to_4_2, at_column_180, expect_state(no_map)},
        {"row 114 is off the grid", ph::Idle{}, to_4_2, at_row_114, expect_state(no_map)},
        {"a closed tile",
         ph::Idle{},
         ev::WalkTo{code(40, 40), state::WalkOrigin::Player},
         here,
         expect_state(ph::Error{
             std::nullopt,
             std::nullopt,
             MovementError::plan_failed(state::RouteError::DestinationNotWalkable)})},
        {"off the map with a way out",
         ph::Idle{},
         to_4_2,
         off_map(true, true),
         expect_state(ph::Planned{{leg::LeaveBuilding{TravelTarget{TravelTarget::Tile{code(4, 2)}}}}})},
        {"off the map without a way out",
         ph::Idle{},
         to_4_2,
         off_map(false, true),
         expect_state(ph::Error{std::nullopt, std::nullopt, MovementError::of(ErrorKind::NoExit)})},
    });

    // At the end of the kept cooldown the new route is planned, not walked.
    const auto next = evaluate(ph::Cooldown{old, 12, false}, to_4_2, here);
    // The stop mark set by the first call is what matters: with it, the end of the cooldown gives
    // Planned and not Stepping. The cursor is still at leg 0, so no leg is dropped and the whole
    // of r comes back.
    EXPECT_EQ(text(evaluate(next.next, ev::CooldownElapsed{}, here)), text(expect_state(ph::Planned{r})));
}

// The event has two uses. From Planned it begins the walk, either with the first step or with a
// timer for the cooldown that still runs. From a phase with a stop mark it only clears the mark:
// Stepping{c, 2, 3, true} becomes Stepping{c, 2, 3, false}, and no second Walk is listed, since
// the step is already under way.
TEST(EvaluateStartWalk, starts_a_plan_or_undoes_a_stop)
{
    const state::Route r = planned_from_2_2(4, 2);
    const auto here = on_map_at(2, 2);
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    run({
        {"a plan starts at once",
         ph::Planned{r},
         ev::StartWalk{},
         here,
         expect_state(ph::Stepping{state::fresh_cursor(r), 1, OUTBOUND_SECS, false}, {step_to(r[0])})},
        {"an active cooldown of 0 s starts at once too",
         ph::Planned{r},
         ev::StartWalk{},
         with_cooldown(here, 0),
         expect_state(ph::Stepping{state::fresh_cursor(r), 1, OUTBOUND_SECS, false}, {step_to(r[0])})},
        {"a running cooldown is waited out",
         ph::Planned{r},
         ev::StartWalk{},
         with_cooldown(here, 5),
         expect_state(ph::Cooldown{state::fresh_cursor(r), 5, false}, {secs(5)})},
        {"an inactive cooldown's seconds do not count",
         ph::Planned{r},
         ev::StartWalk{},
         [&] {
             auto inputs = here;
             // Sets the seconds and leaves cooldown_active alone. If the seconds alone counted,
             // the result would be a Cooldown of 5 s and not an immediate step.
             inputs.cooldown_secs = 5;
             return inputs;
         }(),
         expect_state(ph::Stepping{state::fresh_cursor(r), 1, OUTBOUND_SECS, false}, {step_to(r[0])})},
        {"a stop is undone in stepping",
         ph::Stepping{c, 2, 3, true},
         ev::StartWalk{},
         here,
         expect_state(ph::Stepping{c, 2, 3, false})},
        {"and in a drink cooldown",
         ph::DrinkCooldown{c, 3, true},
         ev::StartWalk{},
         here,
         expect_state(ph::DrinkCooldown{c, 3, false})},
        {"nothing to start", ph::Idle{}, ev::StartWalk{}, here, expect_state(ph::Idle{})},
    });
}

// Stopping takes two stages wherever a timer runs. The first Cancel sets the mark and keeps the
// cursor, so StartWalk can still undo it; the second drops the cursor but keeps the seconds,
// because the cooldown itself goes on. A marked step stays marked, as it has to finish first.
// Planned and PausedDig have no timer to wait for and go straight to Idle.
TEST(EvaluateCancel, marks_first_then_halts_a_cooldown)
{
    const auto here = on_map_at(2, 2);
    // Two legs are needed for the last rows. With leg index 1 the first leg is done, so a marked
    // cooldown ends in a plan of {4, 4} alone; with index 2 no leg is left and it ends in Idle.
    const state::RouteCursor c = cursor_of(walk({{3, 3}, {4, 4}}));
    run({
        {"stepping is marked",
         ph::Stepping{c, 1, 7, false},
         ev::Cancel{},
         here,
         expect_state(ph::Stepping{c, 1, 7, true})},
        {"stepping stays marked",
         ph::Stepping{c, 1, 7, true},
         ev::Cancel{},
         here,
         expect_state(ph::Stepping{c, 1, 7, true})},
        {"a cooldown is marked",
         ph::Cooldown{c, 12, false},
         ev::Cancel{},
         here,
         expect_state(ph::Cooldown{c, 12, true})},
        {"a second cancel halts it with the same seconds",
         ph::Cooldown{c, 12, true},
         ev::Cancel{},
         here,
         expect_state(ph::HaltedCooldown{12})},
        {"a marked drink cooldown halts too",
         ph::DrinkCooldown{c, 6, true},
         ev::Cancel{},
         here,
         expect_state(ph::HaltedCooldown{6})},
        {"halted stays", ph::HaltedCooldown{3}, ev::Cancel{}, here, expect_state(ph::HaltedCooldown{3})},
        {"a manual drink stays", ph::ManualDrinking{}, ev::Cancel{}, here, expect_state(ph::ManualDrinking{})},
        {"a plan is dropped", ph::Planned{c.route}, ev::Cancel{}, here, expect_state(ph::Idle{})},
        {"a dig pause is dropped", ph::PausedDig{c}, ev::Cancel{}, here, expect_state(ph::Idle{})},
        {"the halted cooldown ends idle", ph::HaltedCooldown{3}, ev::CooldownElapsed{}, here, expect_state(ph::Idle{})},
        {"a marked cooldown keeps the legs not walked",
         ph::Cooldown{cursor_of(c.route, 1), 12, true},
         ev::CooldownElapsed{},
         here,
         expect_state(ph::Planned{walk({{4, 4}})})},
        {"a marked cooldown at the end is idle",
         ph::Cooldown{cursor_of(c.route, 2), 12, true},
         ev::CooldownElapsed{},
         here,
         expect_state(ph::Idle{})},
    });
}

// A start by timer walks at once where it can, unlike WalkTo, which stops at a plan. If the origin
// is unknown, the target and label are stored in WaitingOrigin until the map shows or the wait
// runs out. A step in flight wins over the schedule, which is then skipped with a notice.
TEST(EvaluateScheduledStart, skips_while_busy_and_waits_for_an_unknown_origin)
{
    const state::Route r = planned_from_2_2(4, 2);
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    const TravelTarget tile{TravelTarget::Tile{code(4, 2)}};
    const TravelTarget shop{TravelTarget::Building{"city2", {state::BuildingEnter::Kind::Build, "shop_3"}}};
    auto in_shop = off_map(false, true);
    // Town and building both match the target, so the trip counts as done even though no map
    // position is known. This has to be decided before the origin is looked for, or the row would
    // end in WaitingOrigin.
    in_shop.current_town = "city2";
    in_shop.current_building = "shop_3";
    auto busy = off_map(false, true);
    // Apart from this flag the inputs equal those of the unknown-origin row. There ReturnToMap is
    // emitted; here it must not be, so that the page is not changed under the other automation.
    busy.automation_busy = true;
    state::RouteCursor labelled = state::fresh_cursor(r);
    // The label travels on the cursor when a new trip starts from Idle. The row that takes over a
    // halted cooldown expects a fresh cursor without it, and also no secs effect, because the
    // timer for those 20 s is already running.
    labelled.scheduled = "утро";
    run({
        {"stepping only notifies",
         ph::Stepping{c, 1, 7, false},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         on_map_at(2, 2),
         expect_state(ph::Stepping{c, 1, 7, false}, {fx::NotifyScheduleSkipped{}})},
        {"already in the building",
         ph::Idle{},
         ev::ScheduledStart{shop, "утро", state::WalkOrigin::Timer},
         in_shop,
         expect_state(ph::Arrived{})},
        {"unknown origin: wait and ask for the map",
         ph::Idle{},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         off_map(false, true),
         expect_state(ph::WaitingOrigin{tile, "утро"}, {fx::ReturnToMap{}})},
        {"another automation is busy: wait quietly",
         ph::Error{},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         busy,
         expect_state(ph::WaitingOrigin{tile, "утро"})},
        {"a way out but no map to reach: wait quietly",
         ph::Arrived{},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         off_map(true, false),
         expect_state(ph::WaitingOrigin{tile, "утро"})},
        {"a way out and the map reachable: leave, the label on the cursor",
         ph::Idle{},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         off_map(true, true),
         [&] {
             // The route is a single exit leg that carries the final target, since the tiles
             // beyond the door cannot be planned before the map shows. The trip begins with a
             // Cooldown of 0 s and its timer, so the leg is taken when that elapses and not within
             // this call.
             state::RouteCursor leave = state::fresh_cursor({leg::LeaveBuilding{tile}});
             leave.scheduled = "утро";
             return expect_state(ph::Cooldown{leave, 0, false}, {secs(0)});
         }()},
        {"on the map: walk after the running cooldown",
         ph::Idle{},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         with_cooldown(on_map_at(2, 2), 4),
         expect_state(ph::Cooldown{labelled, 4, false}, {secs(4)})},
        {"a halted cooldown is taken over without a new timer",
         ph::HaltedCooldown{20},
         ev::ScheduledStart{tile, "утро", state::WalkOrigin::Timer},
         on_map_at(2, 2),
         expect_state(ph::Cooldown{state::fresh_cursor(r), 20, false})},
    });
}

// The limit is inclusive: at 299 s the wait goes on and the map is requested again, at 300 s the
// phase becomes a ScheduleBlocked error and AbandonSchedule names the label given up. When the map
// shows in time, the route is planned from the page's position and starts through a Cooldown of 0
// s.
TEST(EvaluateWaitingOrigin, gives_up_after_300_seconds)
{
    const TravelTarget tile{TravelTarget::Tile{code(4, 2)}};
    const ph::WaitingOrigin waiting{tile, "утро"};
    // Keeps has_way_out false, so no row can end the wait by leaving a building. An empty secs
    // means that the wait has no measure yet and must not count as run out; that row also has no
    // reachable map, so it lists no ReturnToMap.
    auto waited = [](std::optional<std::uint32_t> secs, bool reachable) {
        auto inputs = off_map(false, reachable);
        inputs.origin_wait = secs;
        return inputs;
    };
    run({
        {"299 s: still waiting",
         waiting,
         ev::CooldownElapsed{},
         waited(299, true),
         expect_state(waiting, {fx::ReturnToMap{}})},
        {"300 s: abandoned",
         waiting,
         ev::CooldownElapsed{},
         waited(300, true),
         expect_state(
             ph::Error{std::nullopt, std::nullopt, MovementError::of(ErrorKind::ScheduleBlocked)},
             {fx::AbandonSchedule{"утро"}})},
        {"not measured yet", waiting, ev::CooldownElapsed{}, waited(std::nullopt, false), expect_state(waiting)},
        {"the map shows: the trip starts, the label not kept",
         waiting,
         ev::PageChanged{true},
         on_map_at(2, 2),
         expect_state(ph::Cooldown{state::fresh_cursor(planned_from_2_2(4, 2)), 0, false}, {secs(0)})},
        {"another page without a town", waiting, ev::PageChanged{false}, off_map(false, true), expect_state(waiting)},
    });
}

// An outcome is read together with the phase it arrives in. In Drinking the cursor decides what
// follows, in ManualDrinking there is no walk to resume, so a failure just ends in Idle, and in an
// unrelated phase a late completion changes nothing.
TEST(EvaluateDrinks, completions_and_drink_now)
{
    const state::Route r = planned_from_2_2(4, 2);
    const state::RouteCursor c = state::fresh_cursor(r);
    const auto here = on_map_at(2, 2);
    // Puts 15 s into every outcome, including those that should not use them. Only Ok leads to a
    // wait of 15 s; a reject without a reason goes on with a step of OUTBOUND_SECS, and
    // Unavailable waits 30 s.
    auto drink = [](state::DrinkOutcome::Kind kind, std::optional<std::string> reason = std::nullopt) {
        return ev::DrinkCompleted{{kind, 15, std::move(reason)}};
    };
    using DK = state::DrinkOutcome::Kind;
    run({
        {"ok waits the drink's cooldown",
         ph::Drinking{c},
         drink(DK::Ok),
         here,
         expect_state(ph::DrinkCooldown{c, 15, false}, {secs(15)})},
        {"a reject without a reason walks on",
         ph::Drinking{c},
         drink(DK::ServerReject),
         here,
         expect_state(ph::Stepping{c, 1, OUTBOUND_SECS, false}, {step_to(r[0])})},
        {"a reject with a reason stops",
         ph::Drinking{c},
         drink(DK::ServerReject, "Здесь нет воды"),
         here,
         expect_state(ph::Error{r, 0, MovementError::with_text(ErrorKind::DrinkFailed, "Здесь нет воды")})},
        {"a failure stops",
         ph::Drinking{c},
         drink(DK::Failed, "timeout"),
         here,
         expect_state(ph::Error{r, 0, MovementError::with_text(ErrorKind::DrinkFailed, "timeout")})},
        {"a reload pauses for F5",
         ph::Drinking{c},
         drink(DK::Reload),
         here,
         expect_state(ph::PausedEvent{r, 0, state::PageEventKind::F5})},
        {"unavailable waits for the server",
         ph::Drinking{c},
         drink(DK::Unavailable),
         here,
         expect_state(ph::WaitingServer{c}, {secs(30)})},
        {"skippable at the route's end arrives",
         ph::Drinking{cursor_of(r, r.size())},
         drink(DK::Skippable),
         here,
         expect_state(ph::Arrived{})},
        {"a manual drink waits its cooldown",
         ph::ManualDrinking{},
         drink(DK::Ok),
         here,
         expect_state(ph::ManualDrinkCooldown{15}, {secs(15)})},
        {"a manual drink that fails is idle", ph::ManualDrinking{}, drink(DK::Reload), here, expect_state(ph::Idle{})},
        {"late in another state", ph::Idle{}, drink(DK::Ok), here, expect_state(ph::Idle{})},
        {"the manual cooldown ends idle",
         ph::ManualDrinkCooldown{15},
         ev::CooldownElapsed{},
         here,
         expect_state(ph::Idle{})},
    });

    const auto spot = with_buttons(here);
    auto stale = spot;
    // With the flag set the drink is still sent for "d1", but the second field of the effect turns
    // from true to false, so the page's cell is not relied on.
    stale.map_page->flag = true;
    run({
        {"drink now at the first spot",
         ph::Idle{},
         ev::DrinkNow{},
         spot,
         expect_state(ph::ManualDrinking{}, {fx::Drink{"d1", true}})},
        {"a stale page lists no cell",
         ph::Arrived{},
         ev::DrinkNow{},
         stale,
         expect_state(ph::ManualDrinking{}, {fx::Drink{"d1", false}})},
        {"no spot", ph::Idle{}, ev::DrinkNow{}, here, expect_state(ph::Idle{})},
        {"no page", ph::Idle{}, ev::DrinkNow{}, off_map(false, true), expect_state(ph::Idle{})},
    });
    // Every state with a cursor or an action in flight is left alone.
    const std::vector<state::MovementState> kept = {
        ph::Stepping{c, 1, 7, false},
        ph::Cooldown{c, 3, false},
        ph::AutoDigArmed{c, 3},
        ph::AutoDigging{c},
        ph::ManualDigging{std::nullopt},
        ph::ManualDigging{c},
        ph::RefreshingMap{c},
        ph::Revealing{std::nullopt},
        ph::Revealing{c},
        ph::UsingBliss{c},
        ph::Drinking{c},
        ph::TooTired{c, 90},
        ph::ManualDrinking{},
        ph::ManualDrinkCooldown{3},
    };
    for (const auto& current : kept)
    {
        // Evaluated on the inputs that do have a drink spot, so an unchanged phase comes from the
        // phase itself and not from the lack of a button.
        EXPECT_EQ(text(evaluate(current, ev::DrinkNow{}, spot)), text(expect_state(current))) << state::value(current);
    }
}

// A dig keeps the walk if there was one: ManualDigging holds the cursor taken from PausedDig, or
// nothing when started from Idle or Arrived. The completion then either waits and goes on with
// that cursor or ends in Idle, even if the dig reported 30 s.
TEST(EvaluateDigs, dig_now_and_its_completion)
{
    const state::RouteCursor c = cursor_of(walk({{3, 3}, {4, 4}}), 1);
    const auto spot = with_buttons(on_map_at(2, 2));
    auto shovels = spot;
    // A non-empty list is what turns the bare dig on button "g1" into AutoDigg. The names are
    // passed on in their order, together with complect_after.
    shovels.shovels = {"Лопата", "Кирка"};
    shovels.complect_after = "бой";
    using GK = state::DigOutcome::Kind;
    // The seconds of an Ok dig become the cooldown before the next leg, 30 or 12 here. With
    // NoShovel, or a manual Ok of 0 s, there is nothing to wait for, so OUTBOUND_SECS is used
    // instead and NotifyDigWalkedOn tells that the walk went on.
    run({
        {"no shovels: a bare dig",
         ph::Idle{},
         ev::DigNow{},
         spot,
         expect_state(ph::ManualDigging{std::nullopt}, {fx::BareDig{"g1", true}})},
        {"shovels: the automatic dig",
         ph::Arrived{},
         ev::DigNow{},
         shovels,
         expect_state(ph::ManualDigging{std::nullopt}, {fx::AutoDigg{{"Лопата", "Кирка"}, "бой"}})},
        {"from a dig pause the walk is kept",
         ph::PausedDig{c},
         ev::DigNow{},
         spot,
         expect_state(ph::ManualDigging{c}, {fx::BareDig{"g1", true}})},
        {"not while stepping",
         ph::Stepping{c, 1, 7, false},
         ev::DigNow{},
         spot,
         expect_state(ph::Stepping{c, 1, 7, false})},
        {"no dig spot", ph::Idle{}, ev::DigNow{}, on_map_at(2, 2), expect_state(ph::Idle{})},
        {"an automatic dig waits its seconds",
         ph::AutoDigging{c},
         ev::DiggCompleted{{GK::Ok, 30, std::nullopt, ""}},
         spot,
         expect_state(ph::Cooldown{c, 30, false}, {secs(30)})},
        {"no shovel: walk on and say so",
         ph::AutoDigging{c},
         ev::DiggCompleted{{GK::NoShovel, 0, std::nullopt, ""}},
         spot,
         expect_state(ph::Cooldown{c, OUTBOUND_SECS, false}, {secs(OUTBOUND_SECS), fx::NotifyDigWalkedOn{}})},
        {"a manual dig without a walk ends idle",
         ph::ManualDigging{std::nullopt},
         ev::DiggCompleted{{GK::Ok, 30, std::nullopt, ""}},
         spot,
         expect_state(ph::Idle{})},
        {"a manual dig of 0 s is handled as done",
         ph::ManualDigging{c},
         ev::DiggCompleted{{GK::Ok, 0, std::nullopt, ""}},
         spot,
         expect_state(ph::Cooldown{c, OUTBOUND_SECS, false}, {secs(OUTBOUND_SECS), fx::NotifyDigWalkedOn{}})},
        {"a manual dig with seconds waits them",
         ph::ManualDigging{c},
         ev::DiggCompleted{{GK::Ok, 12, std::nullopt, ""}},
         spot,
         expect_state(ph::Cooldown{c, 12, false}, {secs(12)})},
        {"resume from the pause waits the page's cooldown",
         ph::PausedDig{c},
         ev::Resume{},
         [&] {
             auto inputs = spot;
             // The 4 s come from the page's own timeout and not from cooldown_secs, which this row
             // does not set. Resume has to honour it, or the next step would be sent while the
             // page still counts down.
             inputs.map_page->fin_timeout = page::FinTimeout{page::FinTimeoutKind::Busy, 4};
             return inputs;
         }(),
         expect_state(ph::Cooldown{c, 4, false}, {secs(4)})},
    });
}

// ModifierChange{false} reports an open captcha and true a solved one. The pause keeps the cursor
// but not the seconds: the 5 s or 90 s are gone afterwards, and the wait is taken anew from the
// page, which gives 0 here. A cooldown already marked to stop ends in Idle, as there is no walk to
// resume later.
TEST(EvaluateCaptchaAndReveal, pauses_and_resumes)
{
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    const auto here = on_map_at(2, 2);
    run({
        {"a captcha pauses a cooldown",
         ph::Cooldown{c, 5, false},
         ev::ModifierChange{false},
         here,
         expect_state(ph::PausedCaptcha{c})},
        {"and a too-tired wait",
         ph::TooTired{c, 90},
         ev::ModifierChange{false},
         here,
         expect_state(ph::PausedCaptcha{c})},
        {"a marked cooldown stops",
         ph::Cooldown{c, 5, true},
         ev::ModifierChange{false},
         here,
         expect_state(ph::Idle{})},
        {"a solved captcha waits the page's cooldown",
         ph::PausedCaptcha{c},
         ev::ModifierChange{true},
         here,
         expect_state(ph::Cooldown{c, 0, false}, {secs(0)})},
        {"stepping is not paused",
         ph::Stepping{c, 1, 7, false},
         ev::ModifierChange{false},
         here,
         expect_state(ph::Stepping{c, 1, 7, false})},
        {"reveal when idle",
         ph::Idle{},
         ev::RevealNow{},
         here,
         expect_state(ph::Revealing{std::nullopt}, {fx::UseRevealScroll{}})},
        {"reveal in a cooldown keeps the walk",
         ph::Cooldown{c, 5, false},
         ev::RevealNow{},
         here,
         expect_state(ph::Revealing{c}, {fx::UseRevealScroll{}})},
        {"not during a step",
         ph::Stepping{c, 1, 7, false},
         ev::RevealNow{},
         here,
         expect_state(ph::Stepping{c, 1, 7, false})},
        {"a reveal without a walk ends idle",
         ph::Revealing{std::nullopt},
         ev::RevealCompleted{{state::RevealOutcome::Kind::NoScroll, ""}},
         here,
         expect_state(ph::Idle{})},
        {"a reveal with a walk waits",
         ph::Revealing{c},
         ev::RevealCompleted{{state::RevealOutcome::Kind::Used, ""}},
         here,
         expect_state(ph::Cooldown{c, 0, false}, {secs(0)})},
    });
}

// Pairs each event with a phase that has no walk and with an unmarked cooldown that has one. In
// both the phase must come back unchanged, so a late or misplaced completion cannot disturb a
// walk.
TEST(EvaluateOtherEvents, change_nothing_where_they_do_not_fit)
{
    const state::RouteCursor c = cursor_of(walk({{3, 3}}));
    const auto here = on_map_at(2, 2);
    const std::vector<state::MovementEvent> driver_own = {
        ev::Roster{{3}},
        ev::AutoGatherWake{},
        ev::AutoGatherHandoffEnd{},
        ev::SetArrivalBliss{true},
        ev::Resume{},
        ev::CityCompleted{{state::CityTransitOutcome::Kind::Arrived, 1, 1, ""}},
        ev::BlissUsed{{state::BlissOutcome::Kind::Drank, {}, ""}},
    };
    for (const auto& event : driver_own)
    {
        // Both elements are wrapped in MovementState because a braced list in a range-for needs
        // one common type, and Idle and Cooldown are different types.
        for (const state::MovementState& current :
             {state::MovementState{ph::Idle{}}, state::MovementState{ph::Cooldown{c, 5, false}}})
        {
            EXPECT_EQ(text(evaluate(current, event, here)), text(expect_state(current)))
                << state::value(event) << " in " << state::value(current);
        }
    }
}

// Only the end of the old plan is kept: the route is planned again from the page's position to the
// tile of its last leg. If that tile is the current one, the result is Idle and not Arrived, since
// nothing was walked. An exit leg without a target names no tile to plan to, so that plan is
// dropped as well.
TEST(EvaluateRouteOptionsChanged, replans_only_a_plan_on_the_map)
{
    const state::Route old = walk({{3, 3}, {4, 2}});
    const auto here = on_map_at(2, 2);
    auto elsewhere = here;
    // The map page stays in the inputs, so this row shows that on_map decides and not the presence
    // of a page.
    elsewhere.on_map = false;
    run({
        {"planned on the map",
         ph::Planned{old},
         ev::RouteOptionsChanged{},
         here,
         expect_state(ph::Planned{planned_from_2_2(4, 2)})},
        {"already there", ph::Planned{walk({{2, 2}})}, ev::RouteOptionsChanged{}, here, expect_state(ph::Idle{})},
        {"a plan ending at an exit without a target",
         ph::Planned{{leg::LeaveBuilding{std::nullopt}}},
         ev::RouteOptionsChanged{},
         here,
         expect_state(ph::Idle{})},
        {"off the map", ph::Planned{old}, ev::RouteOptionsChanged{}, elsewhere, expect_state(ph::Planned{old})},
        {"a walk under way",
         ph::Cooldown{state::fresh_cursor(old), 3, false},
         ev::RouteOptionsChanged{},
         here,
         expect_state(ph::Cooldown{state::fresh_cursor(old), 3, false})},
    });
}

// Losing the map is a fault on a walk leg but the expected outcome of a building exit, so the
// current leg decides between a pause and no change. Once the map is back, the old leg index no
// longer counts: the route is planned afresh from (2, 2) to the old end (4, 2) and waits the
// running 6 s.
TEST(EvaluatePageChanged, leaving_and_finding_the_map)
{
    const state::Route r = walk({{3, 3}, {4, 2}});
    // Index 1 rather than 0 shows that the pause records the leg the walk had reached.
    const state::RouteCursor c = cursor_of(r, 1);
    auto shop_page = off_map(true, true);
    const state::RouteCursor leaving = state::fresh_cursor({leg::LeaveBuilding{std::nullopt}});
    run({
        {"a step on a walk leg pauses off the map",
         ph::Stepping{c, 1, 7, false},
         ev::PageChanged{false},
         shop_page,
         expect_state(ph::PausedOffMap{r, 1})},
        {"a marked step stops",
         ph::Stepping{c, 1, 7, true},
         ev::PageChanged{false},
         shop_page,
         expect_state(ph::Idle{})},
        {"a building exit in flight is left alone",
         ph::Stepping{leaving, 1, 0, false},
         ev::PageChanged{false},
         shop_page,
         expect_state(ph::Stepping{leaving, 1, 0, false})},
        {"a cooldown before an exit with a way out stays",
         ph::Cooldown{leaving, 3, false},
         ev::PageChanged{false},
         shop_page,
         expect_state(ph::Cooldown{leaving, 3, false})},
        {"the map again: planned afresh after the cooldown",
         ph::PausedOffMap{r, 1},
         ev::PageChanged{true},
         with_cooldown(on_map_at(2, 2), 6),
         expect_state(ph::Cooldown{state::fresh_cursor(planned_from_2_2(4, 2)), 6, false}, {secs(6)})},
        {"a paused empty route is idle",
         ph::PausedEvent{{}, 0, state::PageEventKind::Mess},
         ev::PageChanged{true},
         on_map_at(2, 2),
         expect_state(ph::Idle{})},
    });
}

TEST(EvaluateOnTheStandInWorld, walks_to_a_building_of_a_town)
{
    const auto& world = test_grid::stand_in_world();
    const graph::Tile* start = graph::tile_graph_index_of(world, "8-197");
    // Stops the test here, because start is dereferenced for the position below.
    ASSERT_NE(start, nullptr);
    auto inputs = on_map_at(0, 0, world);
    inputs.map_page->current_pos = {start->x, start->y};
    const state::BuildingEnter shop{state::BuildingEnter::Kind::Build, "shop_3"};
    // Needs a named result: the pointers taken from it by get_if point into planned.next and would
    // dangle if the transition were a temporary.
    const auto planned = evaluate(ph::Idle{}, ev::WalkToBuilding{"city2", shop, state::WalkOrigin::Player}, inputs);
    const auto* plan = std::get_if<ph::Planned>(&planned.next);
    ASSERT_NE(plan, nullptr) << text(planned);
    ASSERT_FALSE(plan->route.empty());
    // Checks the last leg alone, as the tiles on the way depend on the world's layout. The ASSERT
    // on an empty route has to come first, since back() on an empty route is undefined.
    const auto* enter = std::get_if<leg::EnterTownBuilding>(&plan->route.back());
    ASSERT_NE(enter, nullptr) << state::value(planned.next);
    EXPECT_EQ(enter->town, "city2");
    EXPECT_EQ(enter->enter, shop);
    EXPECT_TRUE(planned.effects.empty());

    // Inside the town the same request is one move between quarters.
    auto in_town = off_map(false, true);
    // There is no map page in these inputs, so the quarter named here is the only origin. The
    // expected move lists "city2_2" alone: the quarter to enter is part of it, the one already
    // occupied is not. An unknown town gives the planning error NoPath.
    in_town.city_location = state::CityLocation{"city2", "city2_1"};
    EXPECT_EQ(
        text(evaluate(ph::Idle{}, ev::WalkToBuilding{"city2", shop, state::WalkOrigin::Player}, in_town)),
        text(expect_state(ph::Planned{{leg::TownInteriorMove{"city2", {"city2_2"}, shop}}})));
    EXPECT_EQ(
        text(evaluate(ph::Idle{}, ev::WalkToBuilding{"nowhere", shop, state::WalkOrigin::Player}, in_town)),
        text(expect_state(
            ph::Error{std::nullopt, std::nullopt, MovementError::plan_failed(state::RouteError::NoPath)})));
    EXPECT_EQ(
        text(evaluate(ph::Idle{}, ev::ExitTown{state::WalkOrigin::Player}, in_town)),
        text(expect_state(ph::Planned{{leg::ExitTown{"city2", {}, "up", std::nullopt}}})));
}

} // namespace

namespace
{

// The outcome used here is Ineffective, and the walk still goes on. On the road the page's 3 s are
// waited; at the end of the route a pending dig comes before the arrival, and only without one is
// the phase Arrived.
TEST(EvaluateBlissUsed, waits_on_the_road_and_decides_the_arrival_at_the_end)
{
    const state::Route r = walk({{3, 3}, {4, 4}});
    auto here = with_buttons(on_map_at(4, 4));
    here.map_page->fin_timeout = page::FinTimeout{page::FinTimeoutKind::Transport, 3};
    auto digging = here;
    digging.auto_dig = true;
    digging.shovels = {"Лопата"};
    state::RouteCursor pending = cursor_of(r, 2);
    pending.dig_pending = true;
    // The expected cursor has dig_pending cleared once the dig is armed. If it stayed set, the
    // same dig would be due again at the next decision.
    state::RouteCursor cleared = pending;
    cleared.dig_pending = false;
    const ev::BlissUsed used{{state::BlissOutcome::Kind::Ineffective, {}, ""}};
    run({
        {"on the road: wait the page's cooldown",
         ph::UsingBliss{cursor_of(r, 1)},
         used,
         here,
         expect_state(ph::Cooldown{cursor_of(r, 1), 3, false}, {secs(3)})},
        {"at the end: arrived", ph::UsingBliss{cursor_of(r, 2)}, used, here, expect_state(ph::Arrived{})},
        {"at the end with a dig pending: the dig first",
         ph::UsingBliss{pending},
         used,
         digging,
         expect_state(ph::AutoDigArmed{cleared, 0}, {secs(0)})},
    });
}

TEST(EvaluatePageChanged, a_refreshed_map_takes_a_pending_dig_first)
{
    const state::Route r = walk({{3, 3}, {4, 4}});
    auto here = with_buttons(on_map_at(3, 3));
    // The same pending dig leads to PausedDig here, where the player digs by hand, while auto_dig
    // with shovels leads to AutoDigArmed.
    here.pause_on_dig = true;
    state::RouteCursor pending = cursor_of(r, 1);
    pending.dig_pending = true;
    state::RouteCursor cleared = pending;
    cleared.dig_pending = false;
    // A refreshed map counts as a new origin, so without a dig the rest is planned from (3, 3) to
    // the old end (4, 4) with a fresh cursor. In the HeldInTown rows reachability decides: with
    // the map in reach the hold turns into PausedOffMap at leg 1, otherwise leg and the value 3
    // stay as they are.
    run({
        {"the dig pauses the walk",
         ph::RefreshingMap{pending},
         ev::PageChanged{true},
         here,
         expect_state(ph::PausedDig{cleared})},
        {"without a dig the walk is planned afresh",
         ph::RefreshingMap{cursor_of(r, 1)},
         ev::PageChanged{true},
         on_map_at(3, 3),
         expect_state(
             ph::Cooldown{
                 state::fresh_cursor(route::plan_route(block(), code(3, 3), code(4, 4), {}).value()),
                 0,
                 false},
             {secs(0)})},
        {"a held exit off the map with the map reachable pauses",
         ph::HeldInTown{cursor_of(r, 1), 3},
         ev::PageChanged{false},
         off_map(false, true),
         expect_state(ph::PausedOffMap{r, 1})},
        {"and waits while the map is out of reach",
         ph::HeldInTown{cursor_of(r, 1), 3},
         ev::PageChanged{false},
         off_map(false, false),
         expect_state(ph::HeldInTown{cursor_of(r, 1), 3})},
    });
}

} // namespace

} // namespace route_start_test
