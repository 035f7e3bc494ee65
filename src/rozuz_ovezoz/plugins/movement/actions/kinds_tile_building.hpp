#pragma once

// The action kinds of the buildings of the map tile: each request with its one-
// shot reply and the outcomes it answers. The queue's variant lists the
// requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_result.hpp"
#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::movement::kinds_tile_building
{

// The building a map tile holds; each kind's page kind and Russian names are
// in `plugins::movement::executor_tile_building`.
enum class TileBuilding : std::uint8_t
{
    Castle = 0,
    Tower = 1,
    EmeraldShop = 2,
    Pier = 3,
    Fort = 4,
};

struct BuildingEntered
{
    bool operator==(const BuildingEntered&) const = default;
};

// The character stands on a map tile without an entrance.
struct BuildingNoEntrance
{
    bool operator==(const BuildingNoEntrance&) const = default;
};

// Another page came back instead of the building's (worth another try).
struct BuildingFailed
{
    std::string text;
    bool operator==(const BuildingFailed&) const = default;
};

// The entry's own request failed (no page to judge).
struct BuildingRequestFailed
{
    std::string text;
    bool operator==(const BuildingRequestFailed&) const = default;
};

using EnterBuildingReply = std::variant<BuildingEntered, BuildingNoEntrance, BuildingFailed, BuildingRequestFailed>;

// Into the tile's building by the map's "dep" button; `reload_frame` asks the
// front end to reload the game frame after an entry.
struct EnterBuilding
{
    static constexpr action_queue::kinds::ActionKind KIND{"EnterBuilding", "", false};
    rt::OneshotSender<EnterBuildingReply> reply;
    TileBuilding building = TileBuilding::Castle;
    bool reload_frame = false;
};

void perform(action_queue::Performer& performer, EnterBuilding& action);

// Out of the building's own page by its "up" button, onto the map.
struct ExitBuilding
{
    static constexpr action_queue::kinds::ActionKind KIND{"ExitBuilding", "", false};
    action_queue::ActionReply reply;
    TileBuilding building = TileBuilding::Castle;
};

void perform(action_queue::Performer& performer, ExitBuilding& action);

} // namespace rozuz_ovezoz::plugins::movement::kinds_tile_building
