#include "ruzad_ived/plugins/mines/sweep.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/mines/ascii_level.hpp"

namespace sweep_test
{

namespace
{

namespace sweep = ruzad_ived::plugins::mines::sweep;
using mine_test::parser::MineCoord;

std::optional<MineCoord> next(const mine_test::atlas::MineLevel& level, MineCoord from, std::vector<MineCoord> targets)
{
    return sweep::next_sweep_target(level.cells, from, targets);
}

TEST(NextSweepTarget, gives_none_without_a_reachable_target)
{
    const auto level = mine_test::ascii_level({
        "o-o-o o",
    });
    EXPECT_EQ(next(level, {0, 0}, {}), std::nullopt);
    EXPECT_EQ(next(level, {25, 0}, {{1, 0}}), std::nullopt);
    EXPECT_EQ(next(level, {0, 3}, {{1, 0}}), std::nullopt);
    // The character's own cell is never chosen.
    EXPECT_EQ(next(level, {1, 0}, {{1, 0}}), std::nullopt);
    EXPECT_EQ(next(level, {0, 0}, {{3, 0}, {9, 9}, {30, 0}}), std::nullopt);
    EXPECT_EQ(next(level, {0, 0}, {{0, 0}, {3, 0}, {2, 0}}), (MineCoord{2, 0}));
}

TEST(NextSweepTarget, enters_the_branch_whose_deepest_target_is_nearest_first)
{
    // From (3,0): a branch to the left with a target 5 steps away, whose
    // first cell lies higher, and a branch down with a target 2 steps away.
    const auto level = mine_test::ascii_level({
        "o-o-o-o",
        "|     |",
        "o     o",
        "|     |",
        "o     o",
    });
    const std::vector<MineCoord> targets = {{0, 2}, {3, 2}};
    EXPECT_EQ(next(level, {3, 0}, targets), (MineCoord{3, 2}));
    std::vector<MineCoord> reversed(targets.rbegin(), targets.rend());
    EXPECT_EQ(next(level, {3, 0}, reversed), (MineCoord{3, 2}));
    // From there the other one.
    EXPECT_EQ(next(level, {3, 2}, {{0, 2}}), (MineCoord{0, 2}));
}

TEST(NextSweepTarget, stops_at_the_first_target_on_the_way_down)
{
    const auto level = mine_test::ascii_level({
        "o-o-o-o-o",
    });
    EXPECT_EQ(next(level, {0, 0}, {{4, 0}, {2, 0}}), (MineCoord{2, 0}));
    EXPECT_EQ(next(level, {2, 0}, {{4, 0}}), (MineCoord{4, 0}));
}

TEST(NextSweepTarget, equal_heights_go_to_the_upper_row_then_the_left_column)
{
    // Root (1,1) with four one-step branches, each ending in a target.
    const auto level = mine_test::ascii_level({
        "  o",
        "  |",
        "o-o-o",
        "  |",
        "  o",
    });
    std::vector<MineCoord> targets = {{1, 2}, {2, 1}, {0, 1}, {1, 0}};
    EXPECT_EQ(next(level, {1, 1}, targets), (MineCoord{1, 0}));
    targets.erase(std::find(targets.begin(), targets.end(), MineCoord{1, 0}));
    EXPECT_EQ(next(level, {1, 1}, targets), (MineCoord{0, 1}));
    targets.erase(std::find(targets.begin(), targets.end(), MineCoord{0, 1}));
    EXPECT_EQ(next(level, {1, 1}, targets), (MineCoord{2, 1}));
}

} // namespace

} // namespace sweep_test
