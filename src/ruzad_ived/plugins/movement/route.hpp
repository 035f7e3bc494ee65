#pragma once

// Route planning over the tile graph: walking, the teleport network, the town
// passages and the planar gate, combined into route legs in travel order;
// and the small services built on it for castle trips and sequences.
//
// Thread: any; pure. Each planning keeps its own search structures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/path.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace ruzad_ived::plugins::movement::route
{

using path::RouteError;

// Where a journey goes: a tile, or a building of a town.
struct TravelTarget
{
    struct Tile
    {
        std::string id;
        bool operator==(const Tile&) const = default;
    };

    struct Building
    {
        std::string town;
        town::BuildingEnter enter;
        bool operator==(const Building&) const = default;
    };

    std::variant<Tile, Building> value;

    bool operator==(const TravelTarget&) const = default;
};

namespace leg
{

struct Walk
{
    std::string tile;
    bool operator==(const Walk&) const = default;
};

struct EnterTeleport
{
    std::string gate;
    bool operator==(const EnterTeleport&) const = default;
};

struct SelectTeleport
{
    std::string dest;
    bool operator==(const SelectTeleport&) const = default;
};

struct TraverseCity
{
    std::string from;
    std::string to;
    std::vector<std::string> links;
    bool operator==(const TraverseCity&) const = default;
};

struct PlanarJump
{
    std::uint8_t island_id = 0;
    std::string landing;
    bool operator==(const PlanarJump&) const = default;
};

struct EnterTownBuilding
{
    std::string town;
    std::string entrance;
    std::vector<std::string> quarter_gos;
    town::BuildingEnter enter;
    bool operator==(const EnterTownBuilding&) const = default;
};

struct TownInteriorMove
{
    std::string town;
    std::vector<std::string> quarter_gos;
    town::BuildingEnter enter;
    bool operator==(const TownInteriorMove&) const = default;
};

struct ExitTown
{
    std::string town;
    std::vector<std::string> quarter_gos;
    std::string up_go;
    std::optional<TravelTarget> then;
    bool operator==(const ExitTown&) const = default;
};

struct LeaveBuilding
{
    std::optional<TravelTarget> then;
    bool operator==(const LeaveBuilding&) const = default;
};

} // namespace leg

// Planning makes only the first five; the evaluator builds the town ones.
using RouteLeg = std::variant<
    leg::Walk,
    leg::EnterTeleport,
    leg::SelectTeleport,
    leg::TraverseCity,
    leg::PlanarJump,
    leg::EnterTownBuilding,
    leg::TownInteriorMove,
    leg::ExitTown,
    leg::LeaveBuilding>;

using Route = std::vector<RouteLeg>;

// {"Walk": "8-1"}, or {"Variant": {fields}}.
[[nodiscard]] nlohmann::ordered_json route_leg_json(const RouteLeg& leg);
[[nodiscard]] nlohmann::ordered_json travel_target_json(const std::optional<TravelTarget>& target);

struct RouteOptions
{
    bool teleports = true;
    bool cities = true;
    bool planar = true;

    bool operator==(const RouteOptions&) const = default;
};

struct Teleport
{
    std::string_view name;
    std::string_view tile;
};

inline constexpr std::size_t TELEPORT_COUNT = 10;
extern const std::array<Teleport, TELEPORT_COUNT> TELEPORTS;

struct TeleportMenuRow
{
    enum class Kind
    {
        Tile,
        Town,
        None,
    };

    std::uint8_t menu_id;
    std::string_view label;
    Kind kind;
    std::string_view target; // a tile id or a town id; empty for None
};

inline constexpr std::size_t TELEPORT_MENU_COUNT = 13;
extern const std::array<TeleportMenuRow, TELEPORT_MENU_COUNT> TELEPORT_MENU;

struct Passage
{
    std::string_view town;
    std::string_view from;
    std::string_view to;
    std::vector<std::string_view> links; // the last is "up"
};

extern const std::vector<Passage> PASSAGES;

inline constexpr std::string_view PLANAR_GATE = "12-168";

// What one planning did, for tests and benchmarks.
struct PlanStats
{
    // Node pairs whose walk length was taken (each at most once).
    std::size_t pairs_measured = 0;
    // Breadth-first searches and path searches run.
    std::size_t path_searches = 0;
};

[[nodiscard]] std::expected<Route, RouteError> plan_route(
    const map::graph::TileGraph& graph,
    std::string_view from,
    std::string_view to,
    const RouteOptions& options,
    PlanStats* stats = nullptr);

// A goal tile and what reaching the goal through it costs beyond the route.
struct RouteGoal
{
    std::string_view tile;
    std::size_t extra = 0;
};

struct CheapestRoute
{
    // The index of the goal taken.
    std::size_t goal = 0;
    Route route;
};

// The route to the goal of least `cost(route) + extra` (the first such goal
// on a tie), as plan_route plans each; the goals share the walk searches, and
// a route is built only where it can still win. `cost` must never be below
// the route's length in steps, teleports, town links and jumps. NoPath when
// no goal is reached.
[[nodiscard]] std::expected<CheapestRoute, RouteError> plan_cheapest_route(
    const map::graph::TileGraph& graph,
    std::string_view from,
    std::span<const RouteGoal> goals,
    const RouteOptions& options,
    const std::function<std::size_t(const Route&)>& cost);

// Adds `id` when its tile exists and is active and it is not listed yet.
void add_route_node(const map::graph::TileGraph& graph, std::string_view id, std::vector<std::string>& nodes);

struct TeleportChoice
{
    std::uint8_t menu_id = 0;
    // The teleport is worth it: no walk from the origin, or a longer one.
    bool use_teleport = false;

    bool operator==(const TeleportChoice&) const = default;
};

// The teleport menu row whose tile walks to `target` the shortest; none when
// no teleport tile reaches it.
[[nodiscard]] std::optional<TeleportChoice> choose_teleport(
    const map::graph::TileGraph& graph,
    std::optional<std::string_view> origin,
    std::string_view target);

// True only when no walk joins the two tiles and no route with every option
// on does either (an inactive or unknown tile gives false).
[[nodiscard]] bool route_unreachable(const map::graph::TileGraph& graph, std::string_view from, std::string_view to);

// True when only a teleport scroll brings the character at `position` to
// `target`; false without a position, for an unknown town or one without
// entrances.
[[nodiscard]] bool target_unreachable(
    const map::graph::TileGraph& graph,
    std::optional<std::string_view> position,
    const TravelTarget& target,
    const town::TownsCatalog& catalog = town::towns_catalog());

// The steps of one castle-trip hop.
struct TeleportScrollStep
{
    std::uint8_t menu_id = 0;
    bool reachable_without_scroll = false;
    bool operator==(const TeleportScrollStep&) const = default;
};

struct WalkToTileStep
{
    std::string tile;
    bool operator==(const WalkToTileStep&) const = default;
};

using CastleTripStep = std::variant<TeleportScrollStep, WalkToTileStep>;

[[nodiscard]] std::vector<CastleTripStep> plan_route_between(
    const map::graph::TileGraph& graph,
    std::optional<std::string_view> origin,
    std::string_view target,
    bool use_scroll);

} // namespace ruzad_ived::plugins::movement::route
