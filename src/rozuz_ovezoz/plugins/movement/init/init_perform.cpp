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

namespace rozuz_ovezoz::action_queue
{

void perform(Performer& performer, WalkStep& action)
{
    answer(
        action.reply,
        plugins::movement::executor::walk_step(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, TeleportTransit& action)
{
    answer(
        action.reply,
        plugins::movement::executor::teleport_transit(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, LeaveBuilding& action)
{
    answer(
        action.reply,
        plugins::movement::executor::exit_building_to_map(executor_ports::exit_ports(performer.context)));
}

void perform(Performer& performer, MapAjax& action)
{
    answer(
        action.reply,
        plugins::movement::executor::map_action(
            executor_ports::movement_ports(performer.context),
            action.script,
            action.params));
}

void perform(Performer& performer, Drink& action)
{
    answer(action.reply, plugins::movement::executor::drink(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, CityTransit& action)
{
    answer(
        action.reply,
        plugins::movement::executor::city_transit(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, TownInteriorTransit& action)
{
    answer(
        action.reply,
        plugins::movement::executor::town_interior_transit(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, TownInteriorMove& action)
{
    answer(
        action.reply,
        plugins::movement::executor::town_interior_move(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, TownExit& action)
{
    answer(
        action.reply,
        plugins::movement::executor::town_exit(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, PlanarTransit& action)
{
    answer(
        action.reply,
        plugins::movement::executor::planar_transit(executor_ports::movement_ports(performer.context), action));
}

void perform(Performer& performer, EnterBuilding& action)
{
    answer(
        action.reply,
        plugins::movement::executor_tile_building::enter_building(
            executor_ports::tile_building_ports(performer.context),
            action.building,
            action.reload_frame));
}

void perform(Performer& performer, ExitBuilding& action)
{
    answer(
        action.reply,
        plugins::movement::executor_tile_building::exit_building(
            executor_ports::tile_building_ports(performer.context),
            action.building));
}

} // namespace rozuz_ovezoz::action_queue
