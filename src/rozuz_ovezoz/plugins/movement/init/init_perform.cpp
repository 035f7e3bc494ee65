// How the dispatcher performs this feature's action kinds: each kind's
// executor with its ports built over the engine context. Part of the
// composition root, as the feature's other init files are.
//
// Thread: the one dispatcher task.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_perform.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_tile_building.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"

namespace rozuz_ovezoz::plugins::movement::kinds
{

// Builds a new set of movement ports for this one action and drops it when the statement ends, so
// no port state carries over from one action to the next.
void perform(action_queue::Performer& performer, WalkStep& action)
{
    // The executor runs while the arguments are being evaluated, so the reply is answered only
    // after the step has returned its result.
    action_queue::answer(
        action.reply,
        plugins::movement::executor::walk_step(engine::movement_ports(performer.context), action));
}

// Takes the same route as a walk step: ports first, then the executor, then the answer on the
// action's own reply.
void perform(action_queue::Performer& performer, TeleportTransit& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::teleport_transit(engine::movement_ports(performer.context), action));
}

// Uses the exit ports instead of the movement ports and passes nothing from the action but its
// reply, so the executor has to find the way out from the ports alone.
void perform(action_queue::Performer& performer, LeaveBuilding& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::exit_building_to_map(engine::exit_ports(performer.context)));
}

// Hands over the script and its parameters separately, so the executor never sees the action or
// its reply.
void perform(action_queue::Performer& performer, MapAjax& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::map_action(
            engine::movement_ports(performer.context),
            action.script,
            action.params));
}

void perform(action_queue::Performer& performer, Drink& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::drink(engine::movement_ports(performer.context), action));
}

} // namespace rozuz_ovezoz::plugins::movement::kinds

namespace rozuz_ovezoz::plugins::movement::kinds_transit
{

// The transit kinds in this namespace share the movement ports with the walk; only the executor
// function differs.
void perform(action_queue::Performer& performer, CityTransit& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::city_transit(engine::movement_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, TownInteriorTransit& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::town_interior_transit(engine::movement_ports(performer.context), action));
}

// A move inside the town, kept apart from the transit above by its own action type and executor;
// overload resolution on the action type picks between them.
void perform(action_queue::Performer& performer, TownInteriorMove& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::town_interior_move(engine::movement_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, TownExit& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::town_exit(engine::movement_ports(performer.context), action));
}

void perform(action_queue::Performer& performer, PlanarTransit& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor::planar_transit(engine::movement_ports(performer.context), action));
}

} // namespace rozuz_ovezoz::plugins::movement::kinds_transit

namespace rozuz_ovezoz::plugins::movement::kinds_tile_building
{

// The reload flag travels with the building to the executor, which decides what to do with it.
void perform(action_queue::Performer& performer, EnterBuilding& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor_tile_building::enter_building(
            engine::tile_building_ports(performer.context),
            action.building,
            action.reload_frame));
}

// Names the building to leave, where LeaveBuilding names none and works through the exit ports.
void perform(action_queue::Performer& performer, ExitBuilding& action)
{
    action_queue::answer(
        action.reply,
        plugins::movement::executor_tile_building::exit_building(
            engine::tile_building_ports(performer.context),
            action.building));
}

} // namespace rozuz_ovezoz::plugins::movement::kinds_tile_building
