#pragma once

// Small mine levels drawn in ASCII for the mine tests, and the 3 × 3 tunnel
// window the game would show on a cell of a level.
//
// Cell (x, y) sits at line 2y, column 2x: "o" a tunnel, "E" a lift, "." a cell
// the file does not give. Between two cells of a line "-" is a passage both
// open, ">" one only the left cell opens, "<" one only the right cell opens.
// On the line between two rows, under a cell, "|" is a passage both open,
// "v" one only the upper cell opens. Cells not drawn stay empty.

#include <string>
#include <vector>

#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace mine_test
{

namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace parser = ruzad_ived::plugins::mines::parser;

inline atlas::MineLevel ascii_level(
    const std::vector<std::string>& lines,
    std::uint8_t mine_id = 9,
    std::uint8_t level = 1)
{
    using atlas::cell_index;
    std::vector<std::uint8_t> exits(atlas::MINE_CELLS, 0);
    std::vector<char> marks(atlas::MINE_CELLS, '.');
    const auto at = [&](std::size_t line, std::size_t column) {
        return line < lines.size() && column < lines[line].size() ? lines[line][column] : ' ';
    };
    for (std::uint8_t y = 0; y < atlas::MINE_GRID && 2u * y < lines.size(); ++y)
    {
        for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
        {
            const char mark = at(2u * y, 2u * x);
            if (mark != 'o' && mark != 'E')
            {
                continue;
            }
            marks[cell_index(x, y)] = mark;
            const char right = at(2u * y, 2u * x + 1);
            if (x + 1 < atlas::MINE_GRID)
            {
                if (right == '-' || right == '>')
                    exits[cell_index(x, y)] |= atlas::EXIT_RIGHT;
                if (right == '-' || right == '<')
                    exits[cell_index(x + 1, y)] |= atlas::EXIT_LEFT;
            }
            const char below = at(2u * y + 1, 2u * x);
            if (y + 1 < atlas::MINE_GRID)
            {
                if (below == '|' || below == 'v')
                    exits[cell_index(x, y)] |= atlas::EXIT_DOWN;
                if (below == '|' || below == '^')
                    exits[cell_index(x, y + 1)] |= atlas::EXIT_UP;
            }
        }
    }
    atlas::MineLevel out{.mine_id = mine_id, .level = level, .mine_name = "Тест"};
    for (std::size_t i = 0; i < atlas::MINE_CELLS; ++i)
    {
        if (marks[i] == '.')
        {
            continue;
        }
        std::string img;
        for (const auto& [bit, letter] :
             {std::pair{atlas::EXIT_UP, 't'},
              {atlas::EXIT_RIGHT, 'r'},
              {atlas::EXIT_DOWN, 'b'},
              {atlas::EXIT_LEFT, 'l'}})
        {
            if (exits[i] & bit)
                img.push_back(letter);
        }
        img += marks[i] == 'E' ? "_el" : "_1";
        out.cells[i] = atlas::cell_from_img(img);
    }
    return out;
}

// What the game shows around (x, y): lifts as variant 10, other tunnels as
// 1, cells off the grid or not given as 0 with no openings.
inline parser::TunnelGrid window_at(const atlas::MineLevel& level, int x, int y)
{
    parser::TunnelGrid grid(3, std::vector<parser::TunnelCell>(3));
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            const int ax = x + c - 1;
            const int ay = y + r - 1;
            if (ax < 0 || ay < 0 || ax >= atlas::MINE_GRID || ay >= atlas::MINE_GRID)
            {
                continue;
            }
            const auto& cell =
                level.cells[atlas::cell_index(static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ay))];
            if (!cell.walkable)
            {
                continue;
            }
            grid[r][c] = parser::TunnelCell{
                .variant = static_cast<std::uint16_t>(cell.elevator ? 10 : 1),
                .open = {
                    (cell.exits & atlas::EXIT_UP) != 0,
                    (cell.exits & atlas::EXIT_RIGHT) != 0,
                    (cell.exits & atlas::EXIT_DOWN) != 0,
                    (cell.exits & atlas::EXIT_LEFT) != 0}};
        }
    }
    return grid;
}

} // namespace mine_test
