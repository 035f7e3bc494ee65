#include "ruzad_ived/plugins/movement/path.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <span>

namespace ruzad_ived::plugins::movement::path
{

namespace
{

namespace graph = map::graph;

constexpr std::uint32_t UNREACHED = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t NO_PARENT = std::numeric_limits<std::uint32_t>::max();

constexpr std::array<std::array<int, 2>, 8> NEIGHBOURS{{
    {-1, -1},
    {0, -1},
    {1, -1},
    {-1, 0},
    {1, 0},
    {-1, 1},
    {0, 1},
    {1, 1},
}};

struct OpenEntry
{
    std::uint32_t f;
    std::uint32_t g;
    std::uint16_t x;
    std::uint16_t y;
};

// The heap's order: smallest f, then smallest g, x, y.
struct After
{
    bool operator()(const OpenEntry& a, const OpenEntry& b) const
    {
        if (a.f != b.f)
        {
            return a.f > b.f;
        }
        if (a.g != b.g)
        {
            return a.g > b.g;
        }
        if (a.x != b.x)
        {
            return a.x > b.x;
        }
        return a.y > b.y;
    }
};

// Per-thread search arrays: a slot counts only when its stamp is the
// current search's epoch, so a new search starts by bumping the epoch.
struct Scratch
{
    std::vector<std::uint32_t> stamp;
    std::vector<std::uint32_t> best;
    std::vector<std::uint32_t> parent;
    std::vector<std::int32_t> lengths;
    std::vector<std::uint32_t> queue;
    std::vector<OpenEntry> heap;
    std::uint32_t epoch = 0;

    void begin()
    {
        if (stamp.size() != graph::GRID_TILE_COUNT)
        {
            stamp.assign(graph::GRID_TILE_COUNT, 0);
            best.assign(graph::GRID_TILE_COUNT, UNREACHED);
            parent.assign(graph::GRID_TILE_COUNT, NO_PARENT);
            epoch = 0;
        }
        if (++epoch == 0)
        {
            std::ranges::fill(stamp, 0);
            epoch = 1;
        }
    }

    [[nodiscard]] std::uint32_t best_of(std::size_t position) const
    {
        return stamp[position] == epoch ? best[position] : UNREACHED;
    }

    [[nodiscard]] std::uint32_t parent_of(std::size_t position) const
    {
        return stamp[position] == epoch ? parent[position] : NO_PARENT;
    }

    void set(std::size_t position, std::uint32_t cost, std::uint32_t from)
    {
        stamp[position] = epoch;
        best[position] = cost;
        parent[position] = from;
    }
};

Scratch& scratch()
{
    thread_local Scratch instance;
    return instance;
}

// Per-thread arrays of the breadth-first search, over the framed grid. A
// position's count is its steps from the origin plus the search's base; a
// new search raises the base past every count an earlier one left, so a
// count below it means "not reached".
struct Flood
{
    // Above any step count on the grid.
    static constexpr std::uint32_t SPAN = 1U << 16;

    std::vector<std::uint32_t> reached;
    std::vector<std::uint16_t> queue;
    std::uint32_t base = 0;

    [[nodiscard]] std::uint32_t begin()
    {
        if (reached.size() != graph::FRAMED_TILE_COUNT)
        {
            reached.assign(graph::FRAMED_TILE_COUNT, 0);
            queue.assign(graph::FRAMED_TILE_COUNT, 0);
            base = 0;
        }
        if (base > std::numeric_limits<std::uint32_t>::max() - 2 * SPAN)
        {
            std::ranges::fill(reached, 0);
            base = 0;
        }
        base += SPAN;
        return base;
    }
};

static_assert(graph::FRAMED_TILE_COUNT <= std::numeric_limits<std::uint16_t>::max());
static_assert(graph::GRID_TILE_COUNT < Flood::SPAN);

Flood& flood()
{
    thread_local Flood instance;
    return instance;
}

std::uint32_t chebyshev(std::uint16_t ax, std::uint16_t ay, std::uint16_t bx, std::uint16_t by)
{
    return static_cast<std::uint32_t>(std::max(std::abs(ax - bx), std::abs(ay - by)));
}

std::size_t position_of(std::uint16_t x, std::uint16_t y)
{
    return x + std::size_t{graph::GRID_WIDTH} * y;
}

// The steps to the eight neighbours in the framed grid, in the order of
// NEIGHBOURS.
constexpr auto FRAMED_STEPS = [] {
    std::array<std::ptrdiff_t, 8> out{};
    for (std::size_t i = 0; i < NEIGHBOURS.size(); ++i)
    {
        out[i] = NEIGHBOURS[i][0] + NEIGHBOURS[i][1] * static_cast<std::ptrdiff_t>(graph::FRAMED_WIDTH);
    }
    return out;
}();

// The path of the fewest steps, by a breadth-first search over the framed
// grid from the origin that stops once the destination is reached. The walk
// back from the destination takes, among the neighbours one step nearer the
// origin, the one closest to the destination (Chebyshev), then the smallest
// x, then the smallest y: the parent an A* search with that estimate and
// that order of ties would have kept, so both searches answer the same
// tiles. When the destination is reached every position nearer the origin
// has its count, so the walk back does not depend on the order of the
// search.
std::expected<Path, RouteError> fewest_steps(
    const graph::TileGraph& map,
    const graph::Tile& origin,
    const graph::Tile& destination,
    SearchStats* stats)
{
    // Only a graph that build_tile_graph did not make lacks the framed grid.
    if (map.framed_active.size() != graph::FRAMED_TILE_COUNT)
    {
        return std::unexpected(RouteError::NoPath);
    }
    Flood& f = flood();
    const std::uint32_t base = f.begin();
    const std::uint8_t* const open = map.framed_active.data();
    std::uint32_t* const reached = f.reached.data();
    std::uint16_t* const queue = f.queue.data();
    const auto start = static_cast<std::uint16_t>(graph::framed_position_of(origin.x, origin.y));
    const auto goal = static_cast<std::uint16_t>(graph::framed_position_of(destination.x, destination.y));
    reached[start] = base;
    queue[0] = start;
    std::size_t head = 0;
    std::size_t tail = 1;
    bool found = false;
    while (head < tail && !found)
    {
        const std::uint16_t here = queue[head++];
        const std::uint32_t steps = reached[here] + 1;
        for (const std::ptrdiff_t step : FRAMED_STEPS)
        {
            const auto next = static_cast<std::uint16_t>(here + step);
            if (open[next] == 0 || reached[next] >= base)
            {
                continue;
            }
            reached[next] = steps;
            queue[tail++] = next;
            found = found || next == goal;
        }
    }
    if (stats != nullptr)
    {
        stats->expansions = head;
    }
    if (!found)
    {
        return std::unexpected(RouteError::NoPath);
    }
    Path path(reached[goal] - base);
    std::uint16_t at = goal;
    for (std::size_t left = path.size(); left > 0; --left)
    {
        const std::size_t x = at % graph::FRAMED_WIDTH - 1;
        const std::size_t y = at / graph::FRAMED_WIDTH - 1;
        path[left - 1] = map.tiles[position_of(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y))].id;
        const std::uint32_t nearer = reached[at] - 1;
        std::uint16_t chosen = 0;
        std::uint32_t chosen_estimate = UNREACHED;
        std::size_t chosen_x = 0;
        for (std::size_t i = 0; i < FRAMED_STEPS.size(); ++i)
        {
            const auto next = static_cast<std::uint16_t>(at + FRAMED_STEPS[i]);
            if (reached[next] != nearer)
            {
                continue;
            }
            const std::size_t nx = x + static_cast<std::size_t>(NEIGHBOURS[i][0]);
            const std::size_t ny = y + static_cast<std::size_t>(NEIGHBOURS[i][1]);
            const std::uint32_t estimate =
                chebyshev(static_cast<std::uint16_t>(nx), static_cast<std::uint16_t>(ny), destination.x, destination.y);
            // NEIGHBOURS runs through y, then x, so a later neighbour of the
            // same estimate wins only on a smaller x.
            if (estimate < chosen_estimate || (estimate == chosen_estimate && nx < chosen_x))
            {
                chosen = next;
                chosen_estimate = estimate;
                chosen_x = nx;
            }
        }
        at = chosen;
    }
    return path;
}

} // namespace

std::string_view route_error_name(RouteError error)
{
    switch (error)
    {
        case RouteError::PlayerOnInactiveTile:
            return "PlayerOnInactiveTile";
        case RouteError::DestinationNotWalkable:
            return "DestinationNotWalkable";
        case RouteError::NoPath:
            break;
    }
    return "NoPath";
}

std::expected<Path, RouteError> find_path(
    const graph::TileGraph& map,
    std::string_view from,
    std::string_view to,
    bool weighted,
    SearchStats* stats)
{
    const graph::Tile* origin = graph::tile_graph_index_of(map, from);
    if (origin == nullptr || !origin->active)
    {
        return std::unexpected(RouteError::PlayerOnInactiveTile);
    }
    const graph::Tile* destination = graph::tile_graph_index_of(map, to);
    if (destination == nullptr || !destination->active)
    {
        return std::unexpected(RouteError::DestinationNotWalkable);
    }
    if (origin->x == destination->x && origin->y == destination->y)
    {
        return Path{};
    }
    if (!weighted)
    {
        return fewest_steps(map, *origin, *destination, stats);
    }
    const std::uint32_t m = map.min_step_cost;
    const auto estimate = [&](std::uint16_t x, std::uint16_t y) {
        return m * chebyshev(x, y, destination->x, destination->y);
    };

    Scratch& s = scratch();
    s.begin();
    s.heap.clear();
    const auto push = [&](OpenEntry entry) {
        s.heap.push_back(entry);
        std::ranges::push_heap(s.heap, After{});
    };
    s.set(position_of(origin->x, origin->y), 0, NO_PARENT);
    push({estimate(origin->x, origin->y), 0, origin->x, origin->y});
    std::size_t expansions = 0;
    bool found = false;
    while (!s.heap.empty())
    {
        std::ranges::pop_heap(s.heap, After{});
        const OpenEntry entry = s.heap.back();
        s.heap.pop_back();
        if (entry.x == destination->x && entry.y == destination->y)
        {
            found = true;
            break;
        }
        const std::size_t here = position_of(entry.x, entry.y);
        if (s.best_of(here) < entry.g)
        {
            continue;
        }
        ++expansions;
        for (const auto& [dx, dy] : NEIGHBOURS)
        {
            const int nx = entry.x + dx;
            const int ny = entry.y + dy;
            if (nx < 0 || ny < 0 || nx >= graph::GRID_WIDTH || ny >= graph::GRID_HEIGHT)
            {
                continue;
            }
            const std::size_t next = position_of(static_cast<std::uint16_t>(nx), static_cast<std::uint16_t>(ny));
            if (next >= map.tiles.size())
            {
                continue;
            }
            const graph::Tile& tile = map.tiles[next];
            if (!tile.active)
            {
                continue;
            }
            const std::uint32_t g = entry.g + std::max<std::uint32_t>(tile.cost, 1);
            if (g >= s.best_of(next))
            {
                continue;
            }
            s.set(next, g, static_cast<std::uint32_t>(here));
            const auto ux = static_cast<std::uint16_t>(nx);
            const auto uy = static_cast<std::uint16_t>(ny);
            push({g + estimate(ux, uy), g, ux, uy});
        }
    }
    if (stats != nullptr)
    {
        stats->expansions = expansions;
    }
    if (!found)
    {
        return std::unexpected(RouteError::NoPath);
    }
    Path path;
    for (std::uint32_t at = static_cast<std::uint32_t>(position_of(destination->x, destination->y));
         s.parent_of(at) != NO_PARENT;
         at = s.parent_of(at))
    {
        path.push_back(map.tiles[at].id);
    }
    std::ranges::reverse(path);
    return path;
}

std::span<const std::int32_t> walk_lengths_from(const graph::TileGraph& map, std::size_t from)
{
    Scratch& s = scratch();
    s.lengths.assign(graph::GRID_TILE_COUNT, -1);
    s.queue.clear();
    s.lengths[from] = 0;
    s.queue.push_back(static_cast<std::uint32_t>(from));
    for (std::size_t head = 0; head < s.queue.size(); ++head)
    {
        const std::uint32_t here = s.queue[head];
        const int x = static_cast<int>(here % graph::GRID_WIDTH);
        const int y = static_cast<int>(here / graph::GRID_WIDTH);
        for (const auto& [dx, dy] : NEIGHBOURS)
        {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= graph::GRID_WIDTH || ny >= graph::GRID_HEIGHT)
            {
                continue;
            }
            const std::size_t next = static_cast<std::size_t>(nx) + std::size_t{graph::GRID_WIDTH} * ny;
            if (next >= map.tiles.size() || !map.tiles[next].active || s.lengths[next] >= 0)
            {
                continue;
            }
            s.lengths[next] = s.lengths[here] + 1;
            s.queue.push_back(static_cast<std::uint32_t>(next));
        }
    }
    return s.lengths;
}

} // namespace ruzad_ived::plugins::movement::path
