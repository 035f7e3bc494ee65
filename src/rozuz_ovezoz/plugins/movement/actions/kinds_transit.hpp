#pragma once

// The action kinds of towns, cities and the planar gate: each request with its
// one-shot reply and the outcomes it answers. The queue's variant lists the
// requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::kinds_transit
{

// Into a city at `path`, through the rooms named by `hops` (link codes, in
// order), and out onto the world map.
struct CityTransit
{
    static constexpr action_queue::kinds::ActionKind KIND{"CityTransit", "", false};
    std::string path;
    std::vector<std::string> hops;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::CityTransitOutcome> reply;
};

void perform(action_queue::Performer& performer, CityTransit& action);

// Into the town interior at `path`, along the quarters `route` and into `building`.
struct TownInteriorTransit
{
    static constexpr action_queue::kinds::ActionKind KIND{"TownInteriorTransit", "", false};
    std::vector<std::string> route;
    std::string path;
    ruzad_ived::plugins::movement::driver::state::BuildingEnter building;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

void perform(action_queue::Performer& performer, TownInteriorTransit& action);

// From the town room the character stands in, along `route` and into `building`.
struct TownInteriorMove
{
    static constexpr action_queue::kinds::ActionKind KIND{"TownInteriorMove", "", false};
    std::vector<std::string> route;
    ruzad_ived::plugins::movement::driver::state::BuildingEnter building;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

void perform(action_queue::Performer& performer, TownInteriorMove& action);

// From the town room along `route` to the exit room, then out by `exit_link`.
struct TownExit
{
    static constexpr action_queue::kinds::ActionKind KIND{"TownExit", "", false};
    std::vector<std::string> route;
    std::string exit_link;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

void perform(action_queue::Performer& performer, TownExit& action);

// Through the planar gate at `path` to the island numbered `island`.
struct PlanarTransit
{
    static constexpr action_queue::kinds::ActionKind KIND{"PlanarTransit", "", false};
    std::string path;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::PlanarTransitOutcome> reply;
    std::uint8_t island = 0;
};

void perform(action_queue::Performer& performer, PlanarTransit& action);

} // namespace rozuz_ovezoz::plugins::movement::kinds_transit
