#pragma once

// A plain transcription of the path search and the route planning, with hash
// maps, a fresh search per walk and no pruning tricks: the reference the
// faster code is checked against on generated grids.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/plugins/movement/route.hpp"

namespace literal_search
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace path = ruzad_ived::plugins::movement::path;
namespace route = ruzad_ived::plugins::movement::route;

inline const graph::Tile* lookup(const graph::TileGraph& g, const std::string& id)
{
    return graph::tile_graph_index_of(g, id);
}

inline std::expected<path::Path, path::RouteError> find_path(
    const graph::TileGraph& g,
    const std::string& from,
    const std::string& to,
    bool weighted)
{
    const auto* o = lookup(g, from);
    if (o == nullptr || !o->active)
    {
        return std::unexpected(path::RouteError::PlayerOnInactiveTile);
    }
    const auto* d = lookup(g, to);
    if (d == nullptr || !d->active)
    {
        return std::unexpected(path::RouteError::DestinationNotWalkable);
    }
    if (o->x == d->x && o->y == d->y)
    {
        return path::Path{};
    }
    std::uint32_t m = 1;
    if (weighted)
    {
        std::optional<std::uint32_t> least;
        for (const auto& t : g.tiles)
        {
            if (t.active)
            {
                const std::uint32_t c = std::max<std::uint32_t>(t.cost, 1);
                least = least ? std::min(*least, c) : c;
            }
        }
        m = least.value_or(1);
    }
    const auto h = [&](int x, int y) {
        return m * static_cast<std::uint32_t>(std::max(std::abs(x - d->x), std::abs(y - d->y)));
    };
    using Entry = std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    std::unordered_map<std::uint32_t, std::uint32_t> best;
    std::unordered_map<std::uint32_t, std::uint32_t> parent;
    const auto key = [](int x, int y) {
        return static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y);
    };
    best[key(o->x, o->y)] = 0;
    open.emplace(h(o->x, o->y), 0, o->x, o->y);
    const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    while (true)
    {
        if (open.empty())
        {
            return std::unexpected(path::RouteError::NoPath);
        }
        const auto [f, gc, x, y] = open.top();
        open.pop();
        if (x == d->x && y == d->y)
        {
            break;
        }
        auto known = best.find(key(x, y));
        if (known != best.end() && known->second < gc)
        {
            continue;
        }
        for (const auto& [dx, dy] : offsets)
        {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx > 179 || ny > 113)
            {
                continue;
            }
            const auto& t = g.tiles[static_cast<std::size_t>(nx + 180 * ny)];
            if (!t.active)
            {
                continue;
            }
            const std::uint32_t step = weighted ? std::max<std::uint32_t>(t.cost, 1) : 1;
            const std::uint32_t ng = gc + step;
            auto b = best.find(key(nx, ny));
            const std::uint32_t old = b == best.end() ? std::numeric_limits<std::uint32_t>::max() : b->second;
            if (ng >= old)
            {
                continue;
            }
            parent[key(nx, ny)] = key(x, y);
            best[key(nx, ny)] = ng;
            open.emplace(ng + h(nx, ny), ng, static_cast<std::uint16_t>(nx), static_cast<std::uint16_t>(ny));
        }
    }
    std::vector<std::uint32_t> positions{key(d->x, d->y)};
    while (parent.contains(positions.back()))
    {
        positions.push_back(parent.at(positions.back()));
    }
    std::reverse(positions.begin(), positions.end());
    path::Path out;
    for (std::size_t i = 1; i < positions.size(); ++i)
    {
        const std::size_t x = positions[i] >> 16;
        const std::size_t y = positions[i] & 0xFFFF;
        out.push_back(g.tiles[x + 180 * y].id);
    }
    return out;
}

inline bool usable(const graph::TileGraph& g, std::string_view id)
{
    const auto* t = lookup(g, std::string(id));
    return t != nullptr && t->active;
}

inline std::expected<route::Route, path::RouteError> plan_route(
    const graph::TileGraph& g,
    const std::string& from,
    const std::string& to,
    const route::RouteOptions& options,
    std::size_t* searches = nullptr)
{
    if (!usable(g, from))
    {
        return std::unexpected(path::RouteError::PlayerOnInactiveTile);
    }
    if (!usable(g, to))
    {
        return std::unexpected(path::RouteError::DestinationNotWalkable);
    }
    if (from == to)
    {
        return route::Route{};
    }
    std::vector<std::string> nodes{from, to};
    const auto add = [&](std::string_view id) {
        if (usable(g, id) && std::find(nodes.begin(), nodes.end(), id) == nodes.end())
        {
            nodes.emplace_back(id);
        }
    };
    if (options.teleports)
    {
        for (const auto& t : route::TELEPORTS)
        {
            add(t.tile);
        }
    }
    if (options.cities)
    {
        for (const auto& p : route::PASSAGES)
        {
            if (usable(g, p.from) && usable(g, p.to))
            {
                add(p.from);
                add(p.to);
            }
        }
    }
    if (options.planar)
    {
        add("12-168");
        for (const auto& island : ruzad_ived::plugins::movement::islands::ISLANDS)
        {
            add(island.landing);
        }
    }

    struct Incoming
    {
        std::string from;
        int kind; // 0 walk, 1 teleport, 2 planar, 3 city
        path::Path walk;
        std::uint8_t island = 0;
        std::vector<std::string> links{};
    };

    std::map<std::string, std::uint32_t> best;
    std::map<std::string, Incoming> incoming;
    std::map<std::pair<std::string, std::string>, std::optional<path::Path>> cache;
    using Entry = std::pair<std::uint32_t, std::string>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    const auto cost_of = [&](const std::string& id) {
        auto b = best.find(id);
        return b == best.end() ? std::numeric_limits<std::uint32_t>::max() : b->second;
    };
    const auto relax = [&](const std::string& v, std::uint32_t c, Incoming edge) {
        if (c < cost_of(v))
        {
            best[v] = c;
            incoming[v] = std::move(edge);
            heap.emplace(c, v);
        }
    };
    best[from] = 0;
    heap.emplace(0, from);
    while (!heap.empty())
    {
        const auto [d, u] = heap.top();
        heap.pop();
        if (u == to)
        {
            break;
        }
        if (d > cost_of(u))
        {
            continue;
        }
        const auto* ut = lookup(g, u);
        for (const auto& v : nodes)
        {
            if (v == u)
            {
                continue;
            }
            const auto* vt = lookup(g, v);
            const std::uint64_t bound =
                std::uint64_t{d} +
                static_cast<std::uint64_t>(std::max(std::abs(ut->x - vt->x), std::abs(ut->y - vt->y)));
            if (std::min<std::uint64_t>(bound, 0xFFFFFFFF) >= cost_of(v))
            {
                continue;
            }
            auto cached = cache.find({u, v});
            if (cached == cache.end())
            {
                if (searches != nullptr)
                {
                    ++*searches;
                }
                auto walk = find_path(g, u, v, false);
                cached = cache.emplace(std::pair{u, v}, walk ? std::optional<path::Path>(*walk) : std::nullopt).first;
            }
            if (cached->second)
            {
                relax(v, d + static_cast<std::uint32_t>(cached->second->size()), Incoming{u, 0, *cached->second});
            }
        }
        if (options.teleports && ruzad_ived::page::cell_in_list_a(u))
        {
            for (const auto& t : route::TELEPORTS)
            {
                if (t.tile != u && usable(g, t.tile))
                {
                    relax(std::string(t.tile), d + 1, Incoming{u, 1, {}});
                }
            }
        }
        if (options.planar && u == "12-168")
        {
            for (const auto& island : ruzad_ived::plugins::movement::islands::ISLANDS)
            {
                if (usable(g, island.landing))
                {
                    relax(std::string(island.landing), d + 1, Incoming{u, 2, {}, island.id});
                }
            }
        }
        if (options.cities)
        {
            for (const auto& p : route::PASSAGES)
            {
                if (p.from == u && usable(g, p.to))
                {
                    Incoming edge{u, 3, {}};
                    for (auto link : p.links)
                    {
                        edge.links.emplace_back(link);
                    }
                    relax(std::string(p.to), d + static_cast<std::uint32_t>(p.links.size()), std::move(edge));
                }
            }
        }
    }
    if (!best.contains(to))
    {
        return std::unexpected(path::RouteError::NoPath);
    }
    std::vector<std::pair<std::string, Incoming>> chain;
    for (std::string at = to; at != from;)
    {
        const auto& edge = incoming.at(at);
        chain.emplace_back(at, edge);
        at = edge.from;
    }
    std::reverse(chain.begin(), chain.end());
    route::Route out;
    for (const auto& [b, edge] : chain)
    {
        if (edge.kind == 0)
        {
            auto weighted = find_path(g, edge.from, b, true);
            for (const auto& id : weighted ? *weighted : edge.walk)
            {
                out.emplace_back(route::leg::Walk{id});
            }
        }
        else if (edge.kind == 1)
        {
            out.emplace_back(route::leg::EnterTeleport{edge.from});
            out.emplace_back(route::leg::SelectTeleport{b});
        }
        else if (edge.kind == 2)
        {
            out.emplace_back(route::leg::PlanarJump{edge.island, b});
        }
        else
        {
            out.emplace_back(route::leg::TraverseCity{edge.from, b, edge.links});
        }
    }
    return out;
}

} // namespace literal_search
