#pragma once

// The ground the game world double's characters walk on. A small interface,
// so that the stand-in world map can take the built-in grid's place; cells
// are map-local (game column - 922, game row - 954), as map pages give them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_support::game_world
{

struct Cell
{
    std::uint16_t x = 0;
    std::uint16_t y = 0;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// Game coordinates of the world map's corner cell.
inline constexpr std::uint16_t MAP_X_ORIGIN = 922;
inline constexpr std::uint16_t MAP_Y_ORIGIN = 954;
inline constexpr std::uint16_t MAP_COLUMNS = 180;
inline constexpr std::uint16_t MAP_ROWS = 114;

// Read from the world's threads at once: implementations stay immutable.
class WorldMap
{
public:
    virtual ~WorldMap() = default;

    // Whether a character may stand on the cell.
    [[nodiscard]] virtual bool walkable(Cell cell) const = 0;

    // Whether the cell is water (fishing; never walkable).
    [[nodiscard]] virtual bool water(Cell) const
    {
        return false;
    }
};

// A map drawn in text rows from `origin` eastwards and southwards: '.' is
// walkable ground, '~' water, anything else blocked; cells outside the rows
// are `beyond`'s, or blocked without it. Rows past the world map's edge are
// cut off.
class TextGrid final : public WorldMap
{
public:
    TextGrid(Cell origin, std::vector<std::string> rows, std::shared_ptr<const WorldMap> beyond = nullptr);

    [[nodiscard]] bool walkable(Cell cell) const override;
    [[nodiscard]] bool water(Cell cell) const override;

private:
    [[nodiscard]] bool drawn(Cell cell) const;
    [[nodiscard]] char at(Cell cell) const;

    Cell origin_;
    std::vector<std::string> rows_;
    std::shared_ptr<const WorldMap> beyond_;
};

// The double's own ground, as game-world serves it: 24 by 16 cells drawn from
// (70, 40), walkable but for a small lake at (80..82, 45..46), and around them
// the stand-in world map's ground. The stand-in world map leaves the lake's
// cells out as well and has no other gap in the drawn cells, so that a client
// reading it plans no step the double refuses, across the map page edge at
// x = 90 and past the drawn cells too.
[[nodiscard]] std::shared_ptr<const WorldMap> builtin_grid();

// The stand-in world map of data/map ("stand-in-world.xml"), read once: its
// active tiles are walkable ground, its tiles with water are water. Throws
// std::runtime_error when the file cannot be read.
[[nodiscard]] std::shared_ptr<const WorldMap> stand_in_world();

// The same map as the engine's tile cache image, for an engine that walks the
// world the double serves.
[[nodiscard]] const std::vector<std::byte>& stand_in_tiles_image();

} // namespace test_support::game_world
