#pragma once

// A plain breadth-first search over the active tiles of the world grid, with
// a queue and a fresh parent table: what the path search's lengths are
// checked against, and what the movement benchmark times it beside.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/path.hpp"

namespace plain_bfs
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace path = ruzad_ived::plugins::movement::path;

// Calls `visit` with each grid position (x + 180 * y) next to `here`, row
// by row from the top.
template <class Visit>
void each_neighbour(std::size_t here, const Visit& visit)
{
    const int x = static_cast<int>(here % 180);
    const int y = static_cast<int>(here / 180);
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx;
            const int ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= 180 || ny >= 114)
            {
                continue;
            }
            visit(static_cast<std::size_t>(nx + 180 * ny));
        }
    }
}

// The ids of the tiles entered from the grid position `from` to `to`
// (x + 180 * y, both active), the destination last; none when no walk
// reaches it.
inline std::optional<path::Path> walk(const graph::TileGraph& g, std::size_t from, std::size_t to)
{
    std::vector<std::int32_t> parent(graph::GRID_TILE_COUNT, -1);
    std::deque<std::size_t> queue{from};
    parent[from] = static_cast<std::int32_t>(from);
    while (!queue.empty() && parent[to] < 0)
    {
        const std::size_t here = queue.front();
        queue.pop_front();
        each_neighbour(here, [&](std::size_t next) {
            if (parent[next] < 0 && g.tiles[next].active)
            {
                parent[next] = static_cast<std::int32_t>(here);
                queue.push_back(next);
            }
        });
    }
    if (parent[to] < 0)
    {
        return std::nullopt;
    }
    path::Path out;
    for (std::size_t at = to; at != from; at = static_cast<std::size_t>(parent[at]))
    {
        out.push_back(g.tiles[at].id);
    }
    std::ranges::reverse(out);
    return out;
}

} // namespace plain_bfs
