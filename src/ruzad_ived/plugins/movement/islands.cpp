#include "ruzad_ived/plugins/movement/islands.hpp"

#include <algorithm>

namespace ruzad_ived::plugins::movement::islands
{

// Transcribed by a script from the catalog tables; the tests check the counts.
const std::array<Island, ISLAND_COUNT> ISLANDS{{
    Island{.name = "Остров Туротор", .landing = "11-398", .scroll = "Телепорт (Остров Туротор)", .id = 6},
    Island{.name = "Гиблая Топь", .landing = "28-462", .scroll = "Телепорт (Гиблая Топь)", .id = 7},
    Island{.name = "Форт Звенящей Листвы", .landing = "36-307", .scroll = "Телепорт (Форт Звенящей Листвы)", .id = 8},
}};

const std::array<IslandSpot, ISLAND_SPOT_COUNT> ISLAND_SPOTS{{
    IslandSpot{.tile = "11-397", .monsters = "Медведи", .level = 17, .island = 6},
    IslandSpot{.tile = "11-396", .monsters = "Медведи", .level = 18, .island = 6},
    IslandSpot{.tile = "11-427", .monsters = "Медведи", .level = 19, .island = 6},
    IslandSpot{.tile = "11-426", .monsters = "Медведи", .level = 20, .island = 6},
    IslandSpot{.tile = "11-458", .monsters = "Огры", .level = 20, .island = 6},
    IslandSpot{.tile = "11-457", .monsters = "Огры-берсеркеры", .level = 21, .island = 6},
    IslandSpot{.tile = "11-456", .monsters = "Огры-берсеркеры", .level = 22, .island = 6},
    IslandSpot{.tile = "11-488", .monsters = "Огры-берсеркеры", .level = 23, .island = 6},
    IslandSpot{.tile = "11-487", .monsters = "Огры-берсеркеры", .level = 24, .island = 6},
    IslandSpot{.tile = "28-462", .monsters = "Огры-защитники", .level = 25, .island = 7},
    IslandSpot{.tile = "28-492", .monsters = "Огры-защитники", .level = 25, .island = 7},
    IslandSpot{.tile = "28-463", .monsters = "Огры-защитники", .level = 26, .island = 7},
    IslandSpot{.tile = "28-493", .monsters = "Огры-защитники", .level = 26, .island = 7},
    IslandSpot{.tile = "28-464", .monsters = "Огры-защитники", .level = 27, .island = 7},
    IslandSpot{.tile = "28-494", .monsters = "Огры-защитники", .level = 27, .island = 7},
    IslandSpot{.tile = "28-465", .monsters = "Огры-защитники", .level = 28, .island = 7},
    IslandSpot{.tile = "28-495", .monsters = "Огры-защитники", .level = 28, .island = 7},
}};

namespace
{

constexpr std::uint8_t FIRST_ISLAND_ID = 6;
constexpr std::size_t SPOT_TILE_LENGTH = 6;

} // namespace

const Island* island_by_id(std::uint8_t id)
{
    if (id < FIRST_ISLAND_ID || id - FIRST_ISLAND_ID >= static_cast<int>(ISLAND_COUNT))
    {
        return nullptr;
    }
    return &ISLANDS[id - FIRST_ISLAND_ID];
}

const IslandSpot* island_by_tile(std::string_view tile)
{
    if (tile.size() != SPOT_TILE_LENGTH)
    {
        return nullptr;
    }
    auto found = std::ranges::find(ISLAND_SPOTS, tile, &IslandSpot::tile);
    return found == ISLAND_SPOTS.end() ? nullptr : &*found;
}

} // namespace ruzad_ived::plugins::movement::islands
