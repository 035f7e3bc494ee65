/*
 * Checks route finding in mines on two scales: a shortest path between cells of one level, and a
 * plan of several legs that joins levels through their lifts. Single levels are drawn as text,
 * with cells at even columns and rows and the passages between them. Most of the route tests run
 * on the atlas that `plan_mine_route` and `path_from_page` use by default, so their coordinates
 * depend on its data.
 */
#include "ruzad_ived/plugins/movement/mine/path.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/mine/ascii_level.hpp"

namespace mine_path_test
{

namespace
{

namespace atlas = ruzad_ived::plugins::movement::mine::atlas;
namespace path = ruzad_ived::plugins::movement::mine::path;
using path::MineCoord;
using path::MinePath;
using path::MinePathError;
using path::MinePlace;

TEST(FindMinePath, checks_the_ends_in_order)
{
    // The "." makes (0, 1) a cell that cannot be walked, and (2, 0) is joined to (2, 1) by the bar
    // below it.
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

    // The third case has a blocked start and a goal off the grid, and it is the goal that gets
    // reported.
    const std::vector<Case> cases = {
        {{21, 0}, {25, 0}, MinePathError::StartBlocked, "стартовая клетка непроходима"},
        {{0, 0}, {0, 21}, MinePathError::GoalBlocked, "клетка назначения непроходима"},
        // Both grid checks come before the walkable checks.
        {{0, 1}, {30, 0}, MinePathError::GoalBlocked, "клетка назначения непроходима"},
        {{0, 1}, {0, 0}, MinePathError::StartBlocked, "стартовая клетка непроходима"},
        {{0, 0}, {0, 1}, MinePathError::GoalBlocked, "клетка назначения непроходима"},
        {{0, 0}, {4, 4}, MinePathError::NoRoute, "маршрут не найден"},
    };
    // Makes (4, 4), outside the drawing, walkable but joined to nothing. The last case needs that
    // to get past the goal check and fail for lack of a route.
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
    // Start and goal in one cell give an empty path, which is a success and not an error.
    EXPECT_EQ(path::find_mine_path(level.cells, {1, 0}, {1, 0}), MinePath{});
    // The cells (1, 0) and (1, 1) are not joined directly, so the way leads round by the
    // right-hand side.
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
    // Up is tried before right here and before left below. Changing the order of neighbours keeps
    // the length of a path but changes its steps.
    const MinePath expected = {{1, 0}, {2, 0}};
    EXPECT_EQ(path::find_mine_path(level.cells, {1, 1}, {2, 0}), expected);
    // From (2,1) to (1,0): up first, over (2,0).
    const MinePath other = {{2, 0}, {1, 0}};
    EXPECT_EQ(path::find_mine_path(level.cells, {2, 1}, {1, 0}), other);
}

TEST(MinePlace, packs_x_in_the_lowest_byte_and_level_in_the_highest)
{
    const MinePlace place{.x = 1, .y = 2, .mine_id = 3, .level = 4};
    // That is x + y * 2^8 + mine_id * 2^16 + level * 2^24, one byte for each part.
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

    // Places are given as x, y, mine, level. The start's level is checked as well as the goal's,
    // and an error of the path search on a level is passed on with its text unchanged.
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
    // The lifts pair up cells of neighbouring levels: (3, 3) on level 1 with (9, 5) on level 2,
    // and (1, 20) on level 2 with (11, 7) on level 3. A leg ends at the lift it leaves by, and the
    // next starts at the other end of that lift.
    const auto legs = path::plan_mine_route({3, 3, 1, 1}, {10, 10, 1, 3});
    ASSERT_TRUE(legs) << legs.error();
    ASSERT_EQ(legs->size(), 3u);
    // A start on the down-lift walks no step on its level.
    EXPECT_TRUE((*legs)[0].steps.empty());
    EXPECT_EQ((*legs)[0].end, path::MineLegEnd::DownLift);
    EXPECT_EQ(((*legs)[1].from_x), 9);
    EXPECT_EQ(((*legs)[1].from_y), 5);
    EXPECT_EQ((*legs)[1].steps.back(), (MineCoord{1, 20}));
    EXPECT_EQ(((*legs)[2].from_x), 11);
    EXPECT_EQ(((*legs)[2].from_y), 7);
    EXPECT_EQ((*legs)[2].end, path::MineLegEnd::Goal);

    // The same lifts taken upwards: the middle leg now starts at (1, 20) and ends at (9, 5).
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
    atlas::MineAtlas mines;
    // Both levels exist and both ends can be walked, so the absent lifts are the only thing that
    // can stop the plan. The error names level 1, the one to be left.
    mines.push_back(mine_test::ascii_level({"o-o-o"}, 1, 1));
    mines.push_back(mine_test::ascii_level({"o-o-o"}, 1, 2));
    const auto legs = path::plan_mine_route(mines, {0, 0, 1, 1}, {1, 0, 1, 2});
    ASSERT_FALSE(legs);
    EXPECT_EQ(legs.error(), "Лифты уровня 1 не описаны");
}

TEST(PathFromPage, needs_a_place_on_a_known_level)
{
    // The goal has no mine or level of its own and is taken on the level of the place. A place
    // must therefore be known first, then its level, and only then are the cells checked.
    EXPECT_EQ(path::path_from_page(std::nullopt, {1, 1}).error(), "нет данных шахты");
    EXPECT_EQ(path::path_from_page(MinePlace{1, 1, 2, 4}, {1, 1}).error(), "уровень 4 рудника 2 не описан в атласе");
    EXPECT_EQ(path::path_from_page(MinePlace{3, 3, 1, 1}, {25, 1}).error(), "клетка назначения непроходима");
    const auto found = path::path_from_page(MinePlace{2, 10, 1, 1}, {3, 3});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->back(), (MineCoord{3, 3}));
}

} // namespace

} // namespace mine_path_test
