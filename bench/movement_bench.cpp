// Path finding and route planning on the world grid. Each find_path row runs
// beside a plain breadth-first search over the same grid (the anchor); the
// goal is a path across the whole world in well under 1 ms.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ruzad_ived/plugins/movement/driver/evaluate/route_start.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/map_xml.hpp"
#include "ruzad_ived/plugins/movement/path.hpp"
#include "ruzad_ived/plugins/movement/plain_bfs.hpp"
#include "ruzad_ived/plugins/movement/route.hpp"

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace path = ruzad_ived::plugins::movement::path;
namespace route = ruzad_ived::plugins::movement::route;
namespace state = ruzad_ived::plugins::movement::driver::state;
using ruzad_ived::plugins::movement::driver::evaluate::route_start::evaluate;

// Turns a tile list into a graph, and both the synthetic grids and the map read from disk pass
// through here. A list that build_tile_graph refuses ends the whole run with its message, so no
// row can time a broken graph. The graph is moved out of the result holder rather than copied.
graph::TileGraph built(std::vector<graph::Tile> tiles)
{
    auto made = graph::build_tile_graph(std::move(tiles));
    if (!made)
    {
        std::fprintf(stderr, "movement_bench: %s\n", made.error().text().c_str());
        std::abort();
    }
    return std::move(*made);
}

// The full grid, every tile walkable with costs 1 to 9; `wall` closes column
// 90 from top to bottom, so nothing crosses it.
graph::TileGraph open_grid(bool wall)
{
    std::vector<graph::Tile> tiles;
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            // Tiles are pushed row by row, so the one at (x, y) sits at index x + GRID_WIDTH * y
            // of the list. Swapping the two loops would change that order.
            auto tile = graph::blank_tile(x, y);
            // A walled tile stays in the list and is only inactive, so both grids hold the same
            // number of tiles and the same indices.
            tile.active = !(wall && x == 90);
            // Worked out from the position alone, so the costs are the same in every run: (0, 0)
            // costs 1, (1, 0) costs 1 + 7 = 8, and (2, 0) costs 1 + 14 % 9 = 6.
            tile.cost = static_cast<std::uint16_t>(1 + (x * 7 + y * 3) % 9);
            tiles.push_back(std::move(tile));
        }
    }
    return built(std::move(tiles));
}

const graph::TileGraph& grid()
{
    // Built on the first call and kept until the program ends, so the rows share one graph and may
    // hold references to it.
    static const auto g = open_grid(false);
    return g;
}

const graph::TileGraph& walled()
{
    static const auto g = open_grid(true);
    return g;
}

const graph::TileGraph& stand_in()
{
    // Read and parsed once, on the first call. The lambda lets the graph be const although several
    // steps make it. Pointers to its tiles stay good for the rest of the run, which stand_in_pairs
    // and inputs_at rely on.
    static const auto g = [] {
        std::ifstream in(KELDMARK_STAND_IN_WORLD_MAP, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        auto tiles = ruzad_ived::plugins::movement::map_xml::read_map_xml(text);
        if (!tiles)
        {
            std::fprintf(stderr, "movement_bench: %s\n", tiles.error().c_str());
            std::abort();
        }
        return built(std::move(*tiles));
    }();
    return g;
}

// The trip across the synthetic grids as tile ids. plain_bfs walks its trip by index, from 0 to
// GRID_TILE_COUNT - 1, so a change to either must be made to both or the rows stop being
// comparable.
constexpr std::string_view CORNER = "17-1";
constexpr std::string_view FAR_CORNER = "36-570";

// The anchor: breadth-first over the active tiles from (0, 0) until the far
// corner is taken, with a plain queue and a visited list.
std::size_t plain_bfs(const graph::TileGraph& g)
{
    std::vector<bool> seen(graph::GRID_TILE_COUNT, false);
    std::deque<std::size_t> queue{0};
    seen[0] = true;
    std::size_t expanded = 0;
    while (!queue.empty())
    {
        const std::size_t here = queue.front();
        queue.pop_front();
        // Counted before the goal test, so the goal itself is included. On the walled grid the
        // goal is never taken, and the loop ends when the queue runs dry on the start's side of
        // column 90.
        ++expanded;
        if (here == graph::GRID_TILE_COUNT - 1)
        {
            break;
        }
        // A name before :: is looked up without regard to functions, so this means the namespace
        // plain_bfs and not the function around it.
        plain_bfs::each_neighbour(here, [&](std::size_t next) {
            if (!seen[next] && g.tiles[next].active)
            {
                // Marked when queued, not when taken, so a tile reached from several neighbours
                // enters the queue once.
                seen[next] = true;
                queue.push_back(next);
            }
        });
    }
    return expanded;
}

void find_path_row(benchmark::State& state, const graph::TileGraph& g, bool weighted)
{
    // One object serves all iterations, and the counter shows what it holds after the last.
    path::SearchStats stats;
    for (auto _ : state)
    {
        auto found = path::find_path(g, CORNER, FAR_CORNER, weighted, &stats);
        benchmark::DoNotOptimize(found);
    }
    state.counters["expansions"] = static_cast<double>(stats.expansions);
}

void BM_FindPathUnweighted(benchmark::State& state)
{
    // The grid is an argument here, so it is built before the clock in find_path_row starts.
    find_path_row(state, grid(), false);
}

void BM_FindPathWeighted(benchmark::State& state)
{
    // Same grid and trip as the unweighted row, so the two differ in this flag alone.
    find_path_row(state, grid(), true);
}

void BM_FindPathNoPathFlood(benchmark::State& state)
{
    // Column 90 cuts the trip, so this times a search that fails. Its anchor is
    // BM_PlainBfsAnchorWalled.
    find_path_row(state, walled(), false);
}

void BM_PlainBfsAnchor(benchmark::State& state)
{
    std::size_t expanded = 0;
    for (auto _ : state)
    {
        expanded = plain_bfs(grid());
        benchmark::DoNotOptimize(expanded);
    }
    state.counters["expansions"] = static_cast<double>(expanded);
}

void BM_PlainBfsAnchorWalled(benchmark::State& state)
{
    std::size_t expanded = 0;
    for (auto _ : state)
    {
        expanded = plain_bfs(walled());
        benchmark::DoNotOptimize(expanded);
    }
    state.counters["expansions"] = static_cast<double>(expanded);
}

// 2,000 pairs of active tiles of the stand-in world, the same in every run.
const std::vector<std::pair<const graph::Tile*, const graph::Tile*>>& stand_in_pairs()
{
    // The pairs hold pointers into the graph that stand_in keeps, not copies of tiles.
    static const auto pairs = [] {
        const graph::TileGraph& world = stand_in();
        std::vector<const graph::Tile*> active;
        for (const auto& tile : world.tiles)
        {
            if (tile.active)
            {
                active.push_back(&tile);
            }
        }
        // The fixed seed gives the same number sequence each time. How the distribution maps it to
        // indices is up to the standard library, so another library may draw other pairs.
        std::mt19937 random(20261228);
        // Both bounds are inclusive, hence the - 1. The world must have at least one active tile.
        std::uniform_int_distribution<std::size_t> pick(0, active.size() - 1);
        std::vector<std::pair<const graph::Tile*, const graph::Tile*>> out;
        for (int i = 0; i < 2000; ++i)
        {
            // Draws are independent, so a pair may repeat or join a tile to itself. The order in
            // which the two arguments are evaluated is left to the compiler.
            out.emplace_back(active[pick(random)], active[pick(random)]);
        }
        return out;
    }();
    return pairs;
}

void BM_FindPathStandInPairs(benchmark::State& state)
{
    // World and pairs are fetched before the loop, which keeps reading the map and drawing pairs
    // out of the time.
    const graph::TileGraph& world = stand_in();
    const auto& pairs = stand_in_pairs();
    for (auto _ : state)
    {
        for (const auto& [from, to] : pairs)
        {
            auto found = path::find_path(world, from->id, to->id, false);
            benchmark::DoNotOptimize(found);
        }
    }
    // One iteration runs all 2,000 searches, so the time shown is for the whole batch and the item
    // rate is searches per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
}

void BM_PlainBfsStandInPairsAnchor(benchmark::State& state)
{
    const graph::TileGraph& world = stand_in();
    const auto& pairs = stand_in_pairs();
    for (auto _ : state)
    {
        for (const auto& [from, to] : pairs)
        {
            // walk takes indices, not ids: the tile at (5, 2) is 5 + 180 * 2 = 365. The 180 is the
            // row width and must agree with GRID_WIDTH.
            auto found = plain_bfs::walk(world, from->x + 180u * from->y, to->x + 180u * to->y);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
}

void plan_row(
    benchmark::State& state,
    const std::string& from,
    const std::string& to,
    const route::RouteOptions& options)
{
    // Read the world before the clock runs.
    const graph::TileGraph& world = stand_in();
    route::PlanStats stats;
    for (auto _ : state)
    {
        auto planned = route::plan_route(world, from, to, options, &stats);
        benchmark::DoNotOptimize(planned);
    }
    state.counters["path_searches"] = static_cast<double>(stats.path_searches);
    state.counters["pairs"] = static_cast<double>(stats.pairs_measured);
}

void BM_PlanRouteTypical(benchmark::State& state)
{
    plan_row(state, "8-197", "12-521", route::RouteOptions{});
}

void BM_PlanRouteUnreachable(benchmark::State& state)
{
    // The teleport with no road, all means of travel but teleports allowed.
    plan_row(state, "8-12", "27-286", route::RouteOptions{.teleports = false});
}

void BM_PlanRouteIslandWithoutPlanar(benchmark::State& state)
{
    // Only planar is turned off, and the other options keep their defaults. The start is the same
    // as in the unreachable row.
    plan_row(state, "8-12", "28-495", route::RouteOptions{.planar = false});
}

// The evaluator's share of starting a walk: each row beside a bare
// plan_route of the same trip (the anchor), from the character's map page.
constexpr std::string_view WALK_FROM = "8-197";
constexpr std::string_view WALK_TO = "12-521";

// The inputs keep a pointer to `world`, so it must outlive them. The callers pass the graph from
// stand_in, which lasts for the whole run.
state::MovementInputs inputs_at(const graph::TileGraph& world, std::string_view tile)
{
    const graph::Tile* here = graph::tile_graph_index_of(world, tile);
    if (here == nullptr)
    {
        std::fprintf(stderr, "movement_bench: no tile %s\n", std::string(tile).c_str());
        std::abort();
    }
    state::MovementInputs inputs;
    inputs.graph = &world;
    inputs.on_map = true;
    // The page has to exist before its position can be set.
    inputs.map_page.emplace();
    inputs.map_page->current_pos = {here->x, here->y};
    return inputs;
}

void BM_EvaluateWalkTo(benchmark::State& state)
{
    const auto inputs = inputs_at(stand_in(), WALK_FROM);
    const state::MovementState idle = state::phase::Idle{};
    for (auto _ : state)
    {
        // Each iteration starts from the same idle state, as `next` is never fed back. Building
        // the event, with its string copy, is part of the time.
        auto next = evaluate(idle, state::event::WalkTo{std::string(WALK_TO), state::WalkOrigin::Player}, inputs);
        benchmark::DoNotOptimize(next);
    }
}

void BM_EvaluateWalkToAnchor(benchmark::State& state)
{
    plan_row(state, std::string(WALK_FROM), std::string(WALK_TO), route::RouteOptions{});
}

const state::BuildingEnter SHOP{state::BuildingEnter::Kind::Build, "shop_3"};

void BM_EvaluateWalkToBuilding(benchmark::State& state)
{
    const auto inputs = inputs_at(stand_in(), WALK_FROM);
    const state::MovementState idle = state::phase::Idle{};
    for (auto _ : state)
    {
        auto next = evaluate(idle, state::event::WalkToBuilding{"city2", SHOP, state::WalkOrigin::Player}, inputs);
        benchmark::DoNotOptimize(next);
    }
}

// The same trip as a bare plan_route to the entrance the evaluator chose.
void BM_EvaluateWalkToBuildingAnchor(benchmark::State& state)
{
    const auto inputs = inputs_at(stand_in(), WALK_FROM);
    // Run once, outside the clock, only to learn which entrance to plan to.
    const auto planned =
        evaluate(state::phase::Idle{}, state::event::WalkToBuilding{"city2", SHOP, state::WalkOrigin::Player}, inputs);
    const auto* plan = std::get_if<state::phase::Planned>(&planned.next);
    // back() needs a non-empty route, so that is tested first. A state other than Planned, an
    // empty route or a last leg of another kind all give null and end the run below.
    const auto* enter = plan != nullptr && !plan->route.empty()
                            ? std::get_if<route::leg::EnterTownBuilding>(&plan->route.back())
                            : nullptr;
    if (enter == nullptr)
    {
        std::fprintf(stderr, "movement_bench: no walk to the building: %s\n", state::value(planned.next).c_str());
        std::abort();
    }
    // `enter` points into `planned`, which must therefore live until plan_row returns.
    plan_row(state, std::string(WALK_FROM), enter->entrance, route::RouteOptions{});
}

BENCHMARK(BM_FindPathUnweighted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPathWeighted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBfsAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPathNoPathFlood)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBfsAnchorWalled)->Unit(benchmark::kMicrosecond);
// In milliseconds because an iteration covers the whole set of pairs, where the rows in
// microseconds make one search or plan.
BENCHMARK(BM_FindPathStandInPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBfsStandInPairsAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanRouteTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanRouteUnreachable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanRouteIslandWithoutPlanar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateWalkTo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateWalkToAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateWalkToBuilding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateWalkToBuildingAnchor)->Unit(benchmark::kMicrosecond);

} // namespace
