/*
 * Answers whether a cell is walkable or water from two sources: rows of text, and tiles parsed
 * from a map file. The text grid looks at its own rows first and passes cells outside them to the
 * map behind it, so the built-in ground is a drawn patch laid over the file's world. One parsed
 * tile list feeds both that world's flags and the encoded image. Grid, tiles, world and image are
 * each built on first use and then shared unchanged.
 */
#include "support/game_world/world_map.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/map_xml.hpp"

namespace test_support::game_world
{

TextGrid::TextGrid(Cell origin, std::vector<std::string> rows, std::shared_ptr<const WorldMap> beyond)
    : origin_(origin)
    , rows_(std::move(rows))
    , beyond_(std::move(beyond))
{}

bool TextGrid::drawn(Cell cell) const
{
    // Cells left of or above the origin must go here, since the subtractions below would turn
    // negative and wrap to huge indexes. With the origin at (70, 40), cell (80, 45) is row 5,
    // column 10.
    if (cell.x >= MAP_COLUMNS || cell.y >= MAP_ROWS || cell.x < origin_.x || cell.y < origin_.y)
    {
        return false;
    }
    const std::size_t row = cell.y - origin_.y;
    return row < rows_.size() && std::size_t{cell.x} - origin_.x < rows_[row].size();
}

char TextGrid::at(Cell cell) const
{
    // '#' matches neither '.' nor '~', so an undrawn cell is neither walkable nor water.
    return drawn(cell) ? rows_[cell.y - origin_.y][cell.x - origin_.x] : '#';
}

bool TextGrid::walkable(Cell cell) const
{
    // A drawn cell is decided by its character alone, even where the map beyond says otherwise.
    if (beyond_ && !drawn(cell))
    {
        return beyond_->walkable(cell);
    }
    return at(cell) == '.';
}

bool TextGrid::water(Cell cell) const
{
    if (beyond_ && !drawn(cell))
    {
        return beyond_->water(cell);
    }
    return at(cell) == '~';
}

std::shared_ptr<const WorldMap> builtin_grid()
{
    static const std::shared_ptr<const WorldMap> grid = std::make_shared<TextGrid>(
        Cell{70, 40},
        std::vector<std::string>{
            "........................",
            "........................",
            "........................",
            "........................",
            "........................",
            "..........~~~...........",
            "..........~~~...........",
            "........................",
            "........................",
            "........................",
            "........................",
            "........................",
            "........................",
            "........................",
            "........................",
            "........................",
        },
        stand_in_world());
    return grid;
}

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;

const std::vector<graph::Tile>& stand_in_tiles()
{
    // A throw in the initializer leaves the static unset, so the next call tries the file again.
    static const std::vector<graph::Tile> tiles = [] {
        std::ifstream in(KELDMARK_STAND_IN_MAP, std::ios::binary);
        if (!in)
        {
            throw std::runtime_error(std::string("cannot open ") + KELDMARK_STAND_IN_MAP);
        }
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto read = ruzad_ived::plugins::movement::map_xml::read_map_xml(text);
        if (!read)
        {
            throw std::runtime_error(read.error());
        }
        return std::move(*read);
    }();
    return tiles;
}

// One flag pair per cell of the world map, by row.
class StandInWorld final : public WorldMap
{
public:
    StandInWorld()
        : walkable_(std::size_t{MAP_COLUMNS} * MAP_ROWS, false)
        , water_(std::size_t{MAP_COLUMNS} * MAP_ROWS, false)
    {
        for (const graph::Tile& tile : stand_in_tiles())
        {
            // Tiles off the map are dropped, as their index could lie past the vectors or in
            // another row. Cells without a tile keep false in both.
            if (tile.x < MAP_COLUMNS && tile.y < MAP_ROWS)
            {
                walkable_[index(tile.x, tile.y)] = tile.active;
                // An active tile with water counts as ground only, which keeps the two flags from
                // both being true.
                water_[index(tile.x, tile.y)] = tile.has_water && !tile.active;
            }
        }
    }

    [[nodiscard]] bool walkable(Cell cell) const override
    {
        // The column check matters even where the index would fit: (180, 0) gives 180, which is
        // cell (0, 1).
        return cell.x < MAP_COLUMNS && cell.y < MAP_ROWS && walkable_[index(cell.x, cell.y)];
    }

    [[nodiscard]] bool water(Cell cell) const override
    {
        return cell.x < MAP_COLUMNS && cell.y < MAP_ROWS && water_[index(cell.x, cell.y)];
    }

private:
    static std::size_t index(std::uint16_t x, std::uint16_t y)
    {
        return std::size_t{y} * MAP_COLUMNS + x;
    }

    std::vector<bool> walkable_;
    std::vector<bool> water_;
};

} // namespace

std::shared_ptr<const WorldMap> stand_in_world()
{
    static const std::shared_ptr<const WorldMap> world = std::make_shared<StandInWorld>();
    return world;
}

const std::vector<std::byte>& stand_in_tiles_image()
{
    static const std::vector<std::byte> image = graph::encode_tiles_bin(stand_in_tiles());
    return image;
}

} // namespace test_support::game_world
