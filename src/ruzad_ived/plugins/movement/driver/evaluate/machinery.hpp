#pragma once

// The leg machinery of the movement evaluator: what to do at the cursor's
// leg, the one effect of a leg, the completions of steps and transits, the
// held town exit, the planners that start from the character's whereabouts;
// and the small rules for tiredness, dig spots and arrival on the road.
//
// Thread: any; pure. Nothing here fails but through an Error state.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace ruzad_ived::plugins::movement::driver::evaluate::machinery
{

using state::BlissChoice;
using state::MovementEffect;
using state::MovementInputs;
using state::MovementState;
using state::MovementTransition;
using state::Route;
using state::RouteCursor;
using state::TravelTarget;

// A planner's answer: a route, or a finished state (Arrived or an Error).
using PlanResult = std::variant<Route, MovementState>;

// The common form of every transit's outcome.
struct TransitOutcome
{
    enum class Kind : std::uint8_t
    {
        Arrived,
        Unavailable,
        WrongPage,
        Interrupted,
        Failed,
        // A definitive stop with its own notify effects.
        Stop,
    };

    Kind kind = Kind::Arrived;
    // WrongPage and Failed.
    std::string text;
    std::vector<MovementEffect> effects; // Stop
    state::MovementError error;          // Stop

    bool operator==(const TransitOutcome&) const = default;
};

[[nodiscard]] TransitOutcome to_transit(const state::TeleportTransitOutcome& outcome);
[[nodiscard]] TransitOutcome to_transit(const state::CityTransitOutcome& outcome);
[[nodiscard]] TransitOutcome to_transit(const state::TownInteriorOutcome& outcome);
[[nodiscard]] TransitOutcome to_transit(const state::PlanarTransitOutcome& outcome);
// Bounced is a held exit, not a transit outcome; it converts as Failed.
[[nodiscard]] TransitOutcome to_transit(const state::BuildingExitOutcome& outcome);

// "Остров Туротор", "Гиблая Топь", "Форт Звенящей Листвы", else "остров #N".
[[nodiscard]] std::string planar_island_name(std::uint8_t island_id);

// The map-action cooldown when it runs, else 0.
[[nodiscard]] std::uint16_t inputs_cooldown(const MovementInputs& inputs);
// The map cooldown the last map page showed, 0 without one.
[[nodiscard]] std::uint16_t page_cooldown(const MovementInputs& inputs);

// Same route, idx + n; the dig, tiredness and schedule marks cleared.
[[nodiscard]] RouteCursor advance(RouteCursor cursor, std::size_t n);

// Wait(c, s): Cooldown {c, s} with StartCooldown(s).
[[nodiscard]] MovementTransition wait(RouteCursor cursor, std::uint16_t secs);

// Error with the cursor's route and idx.
[[nodiscard]] MovementTransition error_at(RouteCursor cursor, state::MovementError error);

// Error without route or idx.
[[nodiscard]] MovementState error_state(state::MovementError error);

// Needs idx inside the route; a finished cursor gives Arrived.
[[nodiscard]] MovementTransition continue_route(
    RouteCursor cursor,
    std::uint8_t attempt,
    const MovementInputs& inputs,
    bool allow_drink);

[[nodiscard]] MovementTransition leg_step(RouteCursor cursor, std::uint8_t attempt, const MovementInputs& inputs);

// The step onto `tile_id` when the page lists that cell and is not stale.
[[nodiscard]] std::optional<state::effect::Walk> walk_target(
    std::string_view tile_id,
    const ruzad_ived::page::MapPage& page,
    const map::graph::TileGraph& graph);

// None when the route ends at an exit without a target; an empty route gives
// an empty tile.
[[nodiscard]] std::optional<TravelTarget> route_destination(const Route& route);

[[nodiscard]] PlanResult plan_to_destination(const Route& route, const MovementInputs& inputs);

[[nodiscard]] PlanResult plan_to_building(
    std::string_view town,
    const state::BuildingEnter& enter,
    const MovementInputs& inputs);

[[nodiscard]] std::expected<Route, state::RouteError> plan_to_town_building(
    std::string_view origin,
    std::string_view town,
    const state::BuildingEnter& enter,
    const map::graph::TileGraph& graph,
    const state::RouteOptions& options);

[[nodiscard]] PlanResult plan_town_exit(const std::optional<TravelTarget>& then, const MovementInputs& inputs);

[[nodiscard]] MovementTransition continue_to_then(
    const TravelTarget& target,
    std::uint16_t secs,
    const MovementInputs& inputs);

[[nodiscard]] MovementTransition after_walk_step(
    RouteCursor cursor,
    std::uint16_t outbound_secs,
    const MovementInputs& inputs);

// Planned with the legs from idx on, or Idle when none are left.
[[nodiscard]] MovementState remaining_plan(const RouteCursor& cursor);

// WaitingOrigin for a scheduled trip held at a LeaveBuilding leg, else
// PausedOffMap.
[[nodiscard]] MovementState hold_or_pause(RouteCursor cursor);

// 2 s for attempts 0 and 1, 5 s for 2, 10 s for 3 to 14; none from 15 on.
[[nodiscard]] std::optional<std::uint16_t> held_exit_delay(std::uint8_t attempt);

[[nodiscard]] MovementTransition town_exit_held(RouteCursor cursor, std::uint8_t attempt, bool stop_requested);

[[nodiscard]] MovementTransition held_in_town_elapsed(
    RouteCursor cursor,
    std::uint8_t attempt,
    const MovementInputs& inputs);

enum class ExitLeg : std::uint8_t
{
    ExitTown,
    LeaveBuilding,
};

// None when the leg at idx is not of that kind.
[[nodiscard]] std::optional<MovementTransition> exit_leg_done(
    ExitLeg kind,
    RouteCursor cursor,
    bool stop_requested,
    const MovementInputs& inputs);

[[nodiscard]] MovementTransition resume_after_wait(
    RouteCursor cursor,
    std::uint8_t attempt,
    const MovementInputs& inputs);

// The TooTired recheck when its cooldown ends.
[[nodiscard]] MovementTransition tired_recheck(
    RouteCursor cursor,
    std::uint8_t tiredness,
    const MovementInputs& inputs);

[[nodiscard]] PlanResult plan_from_position(std::string_view tile, const MovementInputs& inputs);

[[nodiscard]] PlanResult plan_out_of_building(const std::optional<TravelTarget>& target, const MovementInputs& inputs);

// The completions. Each acts only on Stepping whose leg fits the event;
// anything else is the current state unchanged, without effects.
[[nodiscard]] MovementTransition step_completed(
    const MovementState& current,
    const state::WalkStepOutcome& outcome,
    const MovementInputs& inputs);
[[nodiscard]] MovementTransition teleport_completed(
    const MovementState& current,
    const state::TeleportTransitOutcome& outcome,
    const MovementInputs& inputs);
[[nodiscard]] MovementTransition city_completed(
    const MovementState& current,
    const state::CityTransitOutcome& outcome,
    const MovementInputs& inputs);
[[nodiscard]] MovementTransition town_interior_completed(
    const MovementState& current,
    const state::TownInteriorOutcome& outcome,
    const MovementInputs& inputs);
[[nodiscard]] MovementTransition building_exit_completed(
    const MovementState& current,
    const state::BuildingExitOutcome& outcome,
    const MovementInputs& inputs);
[[nodiscard]] MovementTransition planar_completed(
    const MovementState& current,
    const state::PlanarTransitOutcome& outcome,
    const MovementInputs& inputs);

// Tiredness, dig spots and arrival.

// The first map button of that kind on the last map page.
[[nodiscard]] const ruzad_ived::page::button::PageButton* map_button(
    const MovementInputs& inputs,
    ruzad_ived::page::button::PageButtonKind::Variant kind);

// The page lists an adjacent cell (a stale page lists none).
[[nodiscard]] bool page_lists_adjacent(const ruzad_ived::page::MapPage& page);

[[nodiscard]] std::optional<BlissChoice> bliss_choice(const MovementInputs& inputs);

[[nodiscard]] std::optional<MovementTransition> bliss_decision(
    const RouteCursor& cursor,
    const std::optional<BlissChoice>& choice,
    const MovementInputs& inputs);

[[nodiscard]] std::optional<MovementTransition> drink_at_spot(const RouteCursor& cursor, const MovementInputs& inputs);

// 5, 20, 60, 300 s by tired_rechecks 0 to 3, then 600 s.
[[nodiscard]] std::uint16_t too_tired_delay(std::uint8_t tired_rechecks);

[[nodiscard]] MovementTransition too_tired(RouteCursor cursor, std::uint8_t tiredness);

// A dig transition, or the cursor given back (dig_pending possibly cleared).
[[nodiscard]] std::variant<MovementTransition, RouteCursor> check_dig_pending(
    RouteCursor cursor,
    const MovementInputs& inputs);

[[nodiscard]] std::optional<MovementTransition> dig_spot(
    const RouteCursor& cursor,
    std::uint16_t secs,
    const MovementInputs& inputs);

[[nodiscard]] MovementTransition after_dig(
    RouteCursor cursor,
    const std::optional<ruzad_ived::page::MapPage>& page,
    bool pause_on_dig);

[[nodiscard]] MovementTransition arm_auto_dig(RouteCursor cursor, const MovementInputs& inputs);

[[nodiscard]] MovementTransition arrival_decision(RouteCursor cursor, const MovementInputs& inputs);

} // namespace ruzad_ived::plugins::movement::driver::evaluate::machinery
