/*
 * Checks the search for a way inside one mine level of 21 by 21 cells and the planning of routes
 * over several levels. Small levels are drawn as text; larger checks take the atlas and random
 * mazes. There the answer is compared cell by cell with a simple breadth-first search kept in this
 * file, so the choice between equally short ways must match too, not just the length. The last
 * tests cover the packed form of a place, the legs between lifts and the error texts.
 */
#include "ruzad_ived/plugins/mines/path.hpp"

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/mines/ascii_level.hpp"

namespace mine_path_test
{

namespace
{

namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace path = ruzad_ived::plugins::mines::path;
using path::MineCoord;
using path::MinePath;
using path::MinePathError;
using path::MinePlace;

TEST(FindMinePath, checks_the_ends_in_order)
{
    // Every second character of every second line is a cell; those between are passages. So (0,1)
    // is the dot, which is not walkable, while (1,1) and (2,1) are. The level is not const because
    // one more cell is set below.
    auto level = mine_test::ascii_level({
        "o-o-o",
        "    |",
        ". o-o",
    });

    struct Case
    {
        MineCoord start;
        MineCoord goal;
        MinePathError error;
        std::string text;
    };

    // The third and fourth rows share the blocked start (0,1) and show the order of the checks: a
    // goal off the grid is reported before a start that is on the grid but not walkable.
    const std::vector<Case> cases = {
        {{21, 0}, {25, 0}, MinePathError::StartBlocked, "стартовая клетка непроходима"},
        {{0, 0}, {0, 21}, MinePathError::GoalBlocked, "клетка назначения непроходима"},
        // Both grid checks come before the walkable checks.
        {{0, 1}, {30, 0}, MinePathError::GoalBlocked, "клетка назначения непроходима"},
        {{0, 1}, {0, 0}, MinePathError::StartBlocked, "стартовая клетка непроходима"},
        {{0, 0}, {0, 1}, MinePathError::GoalBlocked, "клетка назначения непроходима"},
        {{0, 0}, {4, 4}, MinePathError::NoRoute, "маршрут не найден"},
    };
    // Gives the last case a walkable goal with no way to it. Left as drawn, (4,4) would be refused
    // as a blocked goal and the search would not be reached.
    level.cells[atlas::cell_index(4, 4)] = atlas::cell_from_img("t_1");
    for (const auto& c : cases)
    {
        const auto found = path::find_mine_path(level.cells, c.start, c.goal);
        ASSERT_FALSE(found) << int{c.start.x} << "," << int{c.start.y};
        EXPECT_EQ(found.error(), c.error);
        EXPECT_EQ(path::mine_path_error_text(found.error()), c.text);
    }
}

TEST(FindMinePath, finds_a_shortest_path_without_the_start)
{
    const auto level = mine_test::ascii_level({
        "o-o-o",
        "    |",
        "o-o<o",
    });
    // Start and goal in one cell is a success with no steps, not an error.
    EXPECT_EQ(path::find_mine_path(level.cells, {1, 0}, {1, 0}), MinePath{});
    // There is no passage below (1,0), so the way goes round over the right column: four steps,
    // with the start left out and the goal included.
    const MinePath expected = {{2, 0}, {2, 1}, {1, 1}, {0, 1}};
    EXPECT_EQ(path::find_mine_path(level.cells, {1, 0}, {0, 1}), expected);
    // The one-sided passage is walked both ways.
    const MinePath back = {{2, 1}, {2, 0}, {1, 0}};
    EXPECT_EQ(path::find_mine_path(level.cells, {1, 1}, {1, 0}), back);
}

TEST(FindMinePath, ties_go_to_the_neighbour_tried_first)
{
    // Two paths of two steps from (1,1) to (2,0): over (1,0) (up, tried
    // first) or over (2,1) (right).
    const auto level = mine_test::ascii_level({
        "o-o-o",
        "  | |",
        "o-o-o",
    });
    const MinePath expected = {{1, 0}, {2, 0}};
    EXPECT_EQ(path::find_mine_path(level.cells, {1, 1}, {2, 0}), expected);
    // From (2,1) to (1,0): up first, over (2,0).
    const MinePath other = {{2, 0}, {1, 0}};
    EXPECT_EQ(path::find_mine_path(level.cells, {2, 1}, {1, 0}), other);
}

TEST(FindMinePath, leaves_a_crossing_by_each_set_of_openings)
{
    // Only the start keeps all of its moves (a reached cell drops the one
    // back), so every set of the four is tried from a start at (1,1) whose
    // exits are the set, the four cells around it walkable without exits.
    struct Arm
    {
        std::uint8_t exit;
        MineCoord cell;
    };

    const std::vector<Arm> arms = {
        {atlas::EXIT_UP, {1, 0}},
        {atlas::EXIT_RIGHT, {2, 1}},
        {atlas::EXIT_DOWN, {1, 2}},
        {atlas::EXIT_LEFT, {0, 1}},
    };
    // The sixteen values are all the sets of four exit bits, from no exit at 0 to all four at 15.
    for (std::uint8_t exits = 0; exits < 16; ++exits)
    {
        // Cells start out not walkable, so the corners around the crossing stay closed and no
        // detour can reach an arm whose exit is missing.
        std::array<atlas::MineCell, atlas::MINE_CELLS> cells{};
        cells[atlas::cell_index(1, 1)] = atlas::MineCell{.walkable = true, .exits = exits};
        for (const auto& arm : arms)
        {
            cells[atlas::cell_index(arm.cell.x, arm.cell.y)].walkable = true;
        }
        for (const auto& arm : arms)
        {
            const auto found = path::find_mine_path(cells, {1, 1}, arm.cell);
            // With exits holding just EXIT_UP, (1,0) is one step away and the other three arms
            // have no route.
            if ((exits & arm.exit) != 0)
            {
                EXPECT_EQ(found, MinePath{arm.cell}) << int{exits} << " " << int{arm.exit};
            }
            else
            {
                ASSERT_FALSE(found) << int{exits} << " " << int{arm.exit};
                EXPECT_EQ(found.error(), MinePathError::NoRoute);
            }
        }
    }
}

// The plain search: a queue of cells, a seen table and the moves of
// atlas::mine_step, the goal taken as soon as it is reached.
std::expected<MinePath, MinePathError> plain_search(
    std::span<const atlas::MineCell, atlas::MINE_CELLS> cells,
    MineCoord start,
    MineCoord goal)
{
    // Holds for each cell the index of the cell it was reached from; -1 means not reached yet, so
    // the table also serves as the seen marks.
    std::vector<int> parent(atlas::MINE_CELLS, -1);
    const auto index = [](MineCoord c) {
        return static_cast<int>(atlas::cell_index(c.x, c.y));
    };
    std::deque<MineCoord> queue{start};
    // The start is its own parent. That marks it as seen and gives the walk back a place to end.
    // It also means a goal equal to the start is never found here, so callers must leave that pair
    // out.
    parent[static_cast<std::size_t>(index(start))] = index(start);
    bool found = false;
    while (!queue.empty() && !found)
    {
        const MineCoord at = queue.front();
        queue.pop_front();
        // The order of MINE_DIRS decides between equally short ways: the first cell to reach a
        // neighbour stays its parent.
        for (const auto dir : atlas::MINE_DIRS)
        {
            const auto next = atlas::mine_step(cells, at.x, at.y, dir);
            if (!next || parent[atlas::cell_index(next->first, next->second)] >= 0)
            {
                continue;
            }
            const MineCoord cell{next->first, next->second};
            parent[static_cast<std::size_t>(index(cell))] = index(at);
            if (cell == goal)
            {
                found = true;
                break;
            }
            queue.push_back(cell);
        }
    }
    if (!found)
    {
        return std::unexpected(MinePathError::NoRoute);
    }
    MinePath out;
    // Follows the parents from the goal back to the start, so the cells come out last first and
    // are reversed below. The start ends the loop and is not added.
    for (int at = index(goal); at != index(start); at = parent[static_cast<std::size_t>(at)])
    {
        // Undoes the cell index, which counts along rows of 21: index 44 is x 2, y 2.
        out.push_back(MineCoord{static_cast<std::uint8_t>(at % 21), static_cast<std::uint8_t>(at / 21)});
    }
    std::ranges::reverse(out);
    return out;
}

// Every 40th walkable cell as the start, to every fourth walkable goal of
// the level, against the plain search.
void expect_plain_paths(const std::array<atlas::MineCell, atlas::MINE_CELLS>& cells, const std::string& name)
{
    int walkable = 0;
    int goals = 0;
    for (std::uint8_t sy = 0; sy < 21; ++sy)
    {
        for (std::uint8_t sx = 0; sx < 21; ++sx)
        {
            // The count goes up for walkable cells alone, as the first test cuts the second off.
            // Walkable cells number 0, 40, 80 and so on become starts.
            if (!cells[atlas::cell_index(sx, sy)].walkable || walkable++ % 40 != 0)
            {
                continue;
            }
            for (std::uint8_t gy = 0; gy < 21; ++gy)
            {
                for (std::uint8_t gx = 0; gx < 21; ++gx)
                {
                    // The goal count is not reset between starts, so different starts can be
                    // paired with different quarters of the cells. The equal pair is tested last
                    // and skipped, as the plain search cannot answer it.
                    if (!cells[atlas::cell_index(gx, gy)].walkable || goals++ % 4 != 0 || (sx == gx && sy == gy))
                    {
                        continue;
                    }
                    const auto found = path::find_mine_path(cells, {sx, sy}, {gx, gy});
                    const auto expected = plain_search(cells, {sx, sy}, {gx, gy});
                    // A failed assertion leaves this helper, not the calling test, which goes on
                    // to the next level or maze.
                    ASSERT_EQ(found, expected)
                        << name << " " << int{sx} << "," << int{sy} << " -> " << int{gx} << "," << int{gy};
                }
            }
        }
    }
}

TEST(FindMinePath, answers_the_plain_search_on_every_level_and_on_random_mazes)
{
    for (const auto& level : atlas::mine_atlas())
    {
        expect_plain_paths(
            level.cells,
            "mine " + std::to_string(level.mine_id) + " level " + std::to_string(level.level));
    }
    // Random walkable cells and exits, edges and one-sided openings included.
    std::mt19937 random(20261228);
    std::bernoulli_distribution walkable(0.75);
    std::uniform_int_distribution<int> exits(0, 15);
    for (int maze = 0; maze < 3; ++maze)
    {
        std::array<atlas::MineCell, atlas::MINE_CELLS> cells{};
        for (auto& cell : cells)
        {
            cell.walkable = walkable(random);
            // Exits are drawn without regard to the neighbours, so they can point off the grid, at
            // a closed cell or at a cell that does not open back.
            cell.exits = static_cast<std::uint8_t>(exits(random));
        }
        expect_plain_paths(cells, "maze " + std::to_string(maze));
    }
}

TEST(MinePlace, packs_x_in_the_lowest_byte_and_level_in_the_highest)
{
    const MinePlace place{.x = 1, .y = 2, .mine_id = 3, .level = 4};
    // One byte per field: 1 + 2·256 + 3·65536 + 4·16777216, which reads backwards in hexadecimal
    // as 04, 03, 02, 01.
    EXPECT_EQ(place.packed(), 0x04030201u);
    EXPECT_EQ(MinePlace::unpack(0x04030201u), place);
}

TEST(PlanMineRoute, refuses_other_mines_and_levels_the_atlas_lacks)
{
    struct Case
    {
        MinePlace start;
        MinePlace goal;
        std::string text;
    };

    // The fields of a place are x, y, mine and level. A missing level is named whether it is the
    // goal's (4) or the start's (9). The last row passes both checks and fails in the search,
    // whose text comes through unchanged.
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, {1, 1, 2, 1}, "Цель в другой шахте"},
        {{8, 17, 2, 1}, {1, 1, 2, 4}, "уровень 4 рудника 2 не описан в атласе"},
        {{8, 17, 2, 9}, {1, 1, 2, 1}, "уровень 9 рудника 2 не описан в атласе"},
        {{30, 1, 1, 1}, {3, 3, 1, 1}, "стартовая клетка непроходима"},
    };
    for (const auto& c : cases)
    {
        const auto legs = path::plan_mine_route(c.start, c.goal);
        ASSERT_FALSE(legs) << c.text;
        EXPECT_EQ(legs.error(), c.text);
    }
}

TEST(PlanMineRoute, strings_levels_together_through_the_lifts)
{
    const auto legs = path::plan_mine_route({3, 3, 1, 1}, {10, 10, 1, 3});
    ASSERT_TRUE(legs) << legs.error();
    // One leg for each of the levels 1, 2 and 3.
    ASSERT_EQ(legs->size(), 3u);
    // A start on the down-lift walks no step on its level.
    EXPECT_TRUE((*legs)[0].steps.empty());
    EXPECT_EQ((*legs)[0].end, path::MineLegEnd::DownLift);
    // A leg begins at the lift where the one before it comes out. Level 2 is entered at (9,5) and
    // left at (1,20), which comes out at (11,7) on level 3.
    EXPECT_EQ(((*legs)[1].from_x), 9);
    EXPECT_EQ(((*legs)[1].from_y), 5);
    EXPECT_EQ((*legs)[1].steps.back(), (MineCoord{1, 20}));
    EXPECT_EQ(((*legs)[2].from_x), 11);
    EXPECT_EQ(((*legs)[2].from_y), 7);
    EXPECT_EQ((*legs)[2].end, path::MineLegEnd::Goal);

    // The way up uses the same lifts in reverse: level 2 is now entered at (1,20) and left at
    // (9,5).
    const auto up = path::plan_mine_route({11, 7, 1, 3}, {2, 10, 1, 1});
    ASSERT_TRUE(up) << up.error();
    ASSERT_EQ(up->size(), 3u);
    EXPECT_EQ((*up)[0].end, path::MineLegEnd::UpLift);
    EXPECT_TRUE((*up)[0].steps.empty());
    EXPECT_EQ((*up)[1].from_x, 1);
    EXPECT_EQ((*up)[1].from_y, 20);
    EXPECT_EQ((*up)[1].steps.back(), (MineCoord{9, 5}));
    EXPECT_EQ((*up)[2].from_x, 3);
    EXPECT_EQ((*up)[2].from_y, 3);
    EXPECT_EQ((*up)[2].steps.back(), (MineCoord{2, 10}));
}

TEST(PlanMineRoute, names_the_level_whose_lifts_are_missing)
{
    // A small atlas of two levels of mine 1, drawn without lifts. Both ends are walkable, so the
    // lifts are what the plan lacks.
    atlas::MineAtlas mines;
    mines.push_back(mine_test::ascii_level({"o-o-o"}, 1, 1));
    mines.push_back(mine_test::ascii_level({"o-o-o"}, 1, 2));
    const auto legs = path::plan_mine_route(mines, {0, 0, 1, 1}, {1, 0, 1, 2});
    ASSERT_FALSE(legs);
    EXPECT_EQ(legs.error(), "Лифты уровня 1 не описаны");
}

TEST(PathFromPage, needs_a_place_on_a_known_level)
{
    // Without a place there is no start to search from, and the goal is not looked at.
    EXPECT_EQ(path::path_from_page(std::nullopt, {1, 1}).error(), "нет данных шахты");
    EXPECT_EQ(path::path_from_page(MinePlace{1, 1, 2, 4}, {1, 1}).error(), "уровень 4 рудника 2 не описан в атласе");
    EXPECT_EQ(path::path_from_page(MinePlace{3, 3, 1, 1}, {25, 1}).error(), "клетка назначения непроходима");
    const auto found = path::path_from_page(MinePlace{2, 10, 1, 1}, {3, 3});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->back(), (MineCoord{3, 3}));
}

} // namespace

} // namespace mine_path_test
