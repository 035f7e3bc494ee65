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

#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::action_queue
{

// Into a city at `path`, through the rooms named by `hops` (link codes, in
// order), and out onto the world map.
struct CityTransit
{
    static constexpr std::size_t INDEX = 11;
    std::string path;
    std::vector<std::string> hops;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::CityTransitOutcome> reply;
};

// Into the town interior at `path`, along the quarters `route` and into `building`.
struct TownInteriorTransit
{
    static constexpr std::size_t INDEX = 12;
    std::vector<std::string> route;
    std::string path;
    ruzad_ived::plugins::movement::driver::state::BuildingEnter building;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

// From the town room the character stands in, along `route` and into `building`.
struct TownInteriorMove
{
    static constexpr std::size_t INDEX = 13;
    std::vector<std::string> route;
    ruzad_ived::plugins::movement::driver::state::BuildingEnter building;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

// From the town room along `route` to the exit room, then out by `exit_link`.
struct TownExit
{
    static constexpr std::size_t INDEX = 14;
    std::vector<std::string> route;
    std::string exit_link;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

// Through the planar gate at `path` to the island numbered `island`.
struct PlanarTransit
{
    static constexpr std::size_t INDEX = 16;
    std::string path;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::PlanarTransitOutcome> reply;
    std::uint8_t island = 0;
};

} // namespace rozuz_ovezoz::action_queue
