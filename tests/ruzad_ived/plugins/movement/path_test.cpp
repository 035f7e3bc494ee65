/*
 * Tests the path search on hand-made grids, then against two independent searches. literal_search
 * has to give the very same result, errors included, on random grids, while plain_bfs is compared
 * by length only, since several shortest walks may exist. The last test ties walk_lengths_from to
 * the lengths that find_path gives. Grid positions are x + 180 * y throughout, and a path lists
 * the tiles entered, without the origin.
 */
#include "ruzad_ived/plugins/movement/path.hpp"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/grid.hpp"
#include "ruzad_ived/plugins/movement/literal_search.hpp"
#include "ruzad_ived/plugins/movement/plain_bfs.hpp"
#include "ruzad_ived/plugins/movement/stand_in_world.hpp"

namespace movement_path_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace path = ruzad_ived::plugins::movement::path;
using path::RouteError;
using test_grid::at;

// Gives the tile code at a grid position. The casts would wrap a negative coordinate, so callers
// pass positions inside the 180 by 114 grid.
std::string code(int x, int y)
{
    return graph::blank_tile(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)).id;
}

TEST(FindPath, the_edges_of_a_search)
{
    auto tiles = test_grid::blank_grid();
    // The arguments are first and last x, then first and last y, both ends included, so this opens
    // 10 by 5 tiles.
    test_grid::open_block(tiles, 0, 9, 0, 4);
    at(tiles, 20, 20).active = true; // walled in
    const auto g = test_grid::build(std::move(tiles));

    // Staying put succeeds with an empty path, which is not the same as NoPath.
    EXPECT_EQ(path::find_path(g, "17-1", "17-1", false), path::Path{});
    EXPECT_EQ(path::find_path(g, "17-1", "17-2", false), (path::Path{"17-2"}));
    // A diagonal step covers one column and one row at once, so 3 columns and 1 row take max(3, 1)
    // = 3 steps. More than one such walk exists, hence the check of length and end alone.
    auto three = path::find_path(g, code(0, 0), code(3, 1), false);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->size(), 3U);
    EXPECT_EQ(three->back(), code(3, 1));
    EXPECT_EQ(path::find_path(g, code(0, 0), code(20, 20), false), std::unexpected(RouteError::NoPath));
    // The origin is looked at first, whatever the destination.
    EXPECT_EQ(path::find_path(g, "99-1", "nothing", false), std::unexpected(RouteError::PlayerOnInactiveTile));
    EXPECT_EQ(path::find_path(g, code(50, 50), "nothing", false), std::unexpected(RouteError::PlayerOnInactiveTile));
    EXPECT_EQ(path::find_path(g, code(0, 0), code(50, 50), false), std::unexpected(RouteError::DestinationNotWalkable));
    EXPECT_EQ(path::find_path(g, code(0, 0), "nothing", false), std::unexpected(RouteError::DestinationNotWalkable));
}

TEST(FindPath, steps_diagonally_between_inactive_tiles_and_weighs_costs)
{
    auto tiles = test_grid::blank_grid();
    at(tiles, 0, 0).active = true;
    at(tiles, 1, 1).active = true;
    // A straight row with a costly middle, and a cheap detour below it.
    test_grid::open_block(tiles, 10, 14, 10, 10, 1);
    // Straight on, the tiles entered cost 1 + 50 + 1 + 1 = 53. Through the row below it also takes
    // 4 steps, but each counts as 1, which makes 4. The unweighted search may take either, so only
    // its length is checked.
    at(tiles, 12, 10).cost = 50;
    test_grid::open_block(tiles, 11, 13, 11, 11, 0);
    const auto g = test_grid::build(std::move(tiles));
    EXPECT_EQ(path::find_path(g, code(0, 0), code(1, 1), false), (path::Path{code(1, 1)}));
    auto weighted = path::find_path(g, code(10, 10), code(14, 10), true);
    ASSERT_TRUE(weighted);
    EXPECT_EQ(std::ranges::find(*weighted, code(12, 10)), weighted->end()) << "the costly tile is avoided";
    auto plain = path::find_path(g, code(10, 10), code(14, 10), false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 4U);
    EXPECT_EQ(g.min_step_cost, 1) << "a cost of 0 counts as 1";
}

TEST(FindPath, matches_the_plain_transcription_on_random_grids)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> x(55, 125);
    std::uniform_int_distribution<int> y(35, 113);
    for (int world = 0; world < 12; ++world)
    {
        const auto g = test_grid::random_world(random, world % 2 == 0 ? 0.62 : 0.8, {});
        for (int pair = 0; pair < 8; ++pair)
        {
            // The end points may fall on inactive tiles, so refusals are compared as well as
            // paths. Equal paths also mean that both searches settle ties in the same way.
            const std::string from = code(x(random), y(random));
            const std::string to = code(x(random), y(random));
            for (bool weighted : {false, true})
            {
                EXPECT_EQ(path::find_path(g, from, to, weighted), literal_search::find_path(g, from, to, weighted))
                    << from << " -> " << to << (weighted ? " weighted" : "");
            }
        }
    }
}

TEST(FindPath, gives_the_plain_search_lengths_on_the_stand_in_world)
{
    const auto& world = test_grid::stand_in_world();
    // Picking from active tiles leaves NoPath as the one error a pair can meet. Both ends may be
    // the same tile; both searches then return an empty path.
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < world.tiles.size(); ++i)
    {
        if (world.tiles[i].active)
        {
            active.push_back(i);
        }
    }
    ASSERT_FALSE(active.empty());
    std::mt19937 random(20261228);
    std::uniform_int_distribution<std::size_t> pick(0, active.size() - 1);
    int unreachable = 0;
    for (int pair = 0; pair < 2000; ++pair)
    {
        const auto& from = world.tiles[active[pick(random)]];
        const auto& to = world.tiles[active[pick(random)]];
        const auto plain = plain_bfs::walk(world, from.x + 180u * from.y, to.x + 180u * to.y);
        const int expected = plain ? static_cast<int>(plain->size()) : -1;
        const auto walk = path::find_path(world, from.id, to.id, false);
        if (expected < 0)
        {
            ++unreachable;
            EXPECT_EQ(walk, std::unexpected(RouteError::NoPath)) << from.id << " -> " << to.id;
            continue;
        }
        ASSERT_TRUE(walk) << from.id << " -> " << to.id;
        ASSERT_EQ(static_cast<int>(walk->size()), expected) << from.id << " -> " << to.id;
        // Each step enters an active neighbour of the tile before it.
        const graph::Tile* at = &from;
        for (const auto& id : *walk)
        {
            const graph::Tile* next = graph::tile_graph_index_of(world, id);
            ASSERT_NE(next, nullptr) << id;
            ASSERT_TRUE(next->active) << id;
            ASSERT_LE(std::max(std::abs(next->x - at->x), std::abs(next->y - at->y)), 1) << at->id << " -> " << id;
            at = next;
        }
        EXPECT_EQ(at->id, to.id);
    }
    // If no pair had a walk, the checks on lengths and steps above would not run at all.
    EXPECT_LT(unreachable, 2000) << "the pairs should mostly have a walk";
}

TEST(WalkLengths, agree_with_the_path_lengths)
{
    std::mt19937 random(7);
    const auto g = test_grid::random_world(random, 0.7, {});
    std::uniform_int_distribution<int> x(55, 125);
    std::uniform_int_distribution<int> y(35, 113);
    for (int pair = 0; pair < 20; ++pair)
    {
        const int ax = x(random), ay = y(random), bx = x(random), by = y(random);
        // From an inactive origin find_path returns an error for any destination, so there is no
        // length to compare. An inactive destination is kept, and its entry must be -1.
        if (!g.tiles[ax + 180 * ay].active)
        {
            continue;
        }
        const auto lengths = path::walk_lengths_from(g, ax + 180 * ay);
        const auto walk = path::find_path(g, code(ax, ay), code(bx, by), false);
        EXPECT_EQ(lengths[bx + 180 * by], walk ? static_cast<std::int32_t>(walk->size()) : -1);
    }
}

} // namespace

} // namespace movement_path_test
