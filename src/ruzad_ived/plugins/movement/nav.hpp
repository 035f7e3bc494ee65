#pragma once

// The navigation model: the front end's index of the notable places of the
// world map, built afresh from a tile graph at each request.
//
// Thread: any; pure.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace ruzad_ived::plugins::movement::nav
{

struct NavPlace
{
    std::string id;
    std::string label; // as the tile stores it, not trimmed

    bool operator==(const NavPlace&) const = default;
};

struct NavBotGroup
{
    std::string name;
    std::string levels; // "5" or "5–7"
    std::vector<NavPlace> positions;
};

struct NavHerbGroup
{
    std::string group; // trimmed
    std::vector<NavPlace> positions;
};

struct NavModel
{
    std::vector<NavPlace> cities;
    std::vector<NavPlace> teleports;
    std::vector<NavPlace> special;
    std::vector<NavPlace> castles;
    std::vector<NavPlace> forts;
    std::vector<NavPlace> water;
    std::vector<NavPlace> objects;
    std::vector<NavPlace> piers;
    std::vector<NavPlace> sawmills;
    std::vector<NavPlace> smelters;
    std::vector<NavBotGroup> bots;
    std::vector<NavHerbGroup> herbs;
    std::vector<town::TownBuildingRow> buildings;
};

enum class SpecialKind
{
    Water,
    Objects,
    Piers,
    Sawmills,
    Smelters,
};

struct SpecialTile
{
    std::string_view id;
    SpecialKind kind;
};

inline constexpr std::size_t SPECIAL_TILE_COUNT = 32;
extern const std::array<SpecialTile, SPECIAL_TILE_COUNT> SPECIAL_TILES;

// The two numbers around the first hyphen, each an unsigned 32-bit decimal
// or 0: the sort key of place lists.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> tile_code_key(std::string_view id);

// The active tiles of the table's rows of `kind`, sorted by tile code key.
[[nodiscard]] std::vector<NavPlace> nav_places_of_kind(const map::graph::TileGraph& graph, SpecialKind kind);

[[nodiscard]] NavModel build_nav_model(const map::graph::TileGraph& graph);

// The keys "cities" … "buildings" of the model command.
[[nodiscard]] nlohmann::ordered_json nav_model_json(const NavModel& model);

} // namespace ruzad_ived::plugins::movement::nav
