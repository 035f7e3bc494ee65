#include "support/game_world/world_map.hpp"

#include <utility>

namespace test_support::game_world
{

TextGrid::TextGrid(Cell origin, std::vector<std::string> rows)
    : origin_(origin)
    , rows_(std::move(rows))
{}

char TextGrid::at(Cell cell) const
{
    if (cell.x >= MAP_COLUMNS || cell.y >= MAP_ROWS || cell.x < origin_.x || cell.y < origin_.y)
    {
        return '#';
    }
    const std::size_t row = cell.y - origin_.y;
    const std::size_t column = cell.x - origin_.x;
    if (row >= rows_.size() || column >= rows_[row].size())
    {
        return '#';
    }
    return rows_[row][column];
}

bool TextGrid::walkable(Cell cell) const
{
    return at(cell) == '.';
}

bool TextGrid::water(Cell cell) const
{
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
            "....................#...",
            "....................#...",
            "....................#...",
            "....................#...",
            "....................#...",
            "....................#...",
            "....................#...",
            "....................#...",
        });
    return grid;
}

} // namespace test_support::game_world
