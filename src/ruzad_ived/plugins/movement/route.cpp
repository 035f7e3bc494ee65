/*
 * Plans trips that mix walking with teleports, town passages and planar jumps. search_route runs
 * Dijkstra's algorithm over a small graph of notable tiles whose walking edges are measured on
 * demand, and build_route expands the chain it finds into legs. plan_route does this for one goal,
 * and plan_cheapest_route does it for several while sharing walk searches. The remaining functions
 * choose a scroll destination, decide whether a target is unreachable, or write targets and legs
 * as JSON.
 */
#include "ruzad_ived/plugins/movement/route.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <span>
#include <unordered_map>
#include <utility>

#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"

namespace ruzad_ived::plugins::movement::route
{

// These tiles are the landing points of teleport edges in search_route. A row whose tile is
// inactive in the given graph is left out there.
const std::array<Teleport, TELEPORT_COUNT> TELEPORTS{{
    {"Окрестность Фейдана", "8-537"},
    {"Северный тракт", "27-286"},
    {"Окрестность Октала", "12-268"},
    {"Окрестность Форпоста", "9-303"},
    {"Пустыня Самум-Бейт", "3-312"},
    {"Окрестности Эринграда", "4-83"},
    {"Окрестности Кенджи", "18-502"},
    {"Восточные Леса", "34-188"},
    {"Ущелье Эль-Тэйр", "14-202"},
    {"Каэн-Иман", "33-122"},
}};

// choose_teleport reads only the Tile rows, and on equal walks the earlier row wins, so the order
// matters. Those rows hold the same ten tile ids as TELEPORTS in another order; the id, not the
// title, links the tables.
const std::array<TeleportMenuRow, TELEPORT_MENU_COUNT> TELEPORT_MENU{{
    {1, "Город Форпост", TeleportMenuRow::Kind::Town, "forpost"},
    {2, "Город Октал", TeleportMenuRow::Kind::Town, "city2"},
    {3, "Деревня Подгорная", TeleportMenuRow::Kind::None, ""},
    {4, "Окрестность Фейдана, Телепорт", TeleportMenuRow::Kind::Tile, "8-537"},
    {5, "Окрестность Октала, Телепорт", TeleportMenuRow::Kind::Tile, "12-268"},
    {6, "Окрестности Эринграда, Телепорт", TeleportMenuRow::Kind::Tile, "4-83"},
    {7, "Окрестность Форпоста, Телепорт", TeleportMenuRow::Kind::Tile, "9-303"},
    {8, "Пустыня Самум-Бейт, Телепорт", TeleportMenuRow::Kind::Tile, "3-312"},
    {9, "Северский Тракт, Телепорт", TeleportMenuRow::Kind::Tile, "27-286"},
    {10, "Восточные Леса, Телепорт", TeleportMenuRow::Kind::Tile, "34-188"},
    {11, "Окрестности Кенджии, Телепорт", TeleportMenuRow::Kind::Tile, "18-502"},
    {12, "Ущелье Эль-Тэр, Телепорт", TeleportMenuRow::Kind::Tile, "14-202"},
    {13, "Каэн-Иман, Телепорт", TeleportMenuRow::Kind::Tile, "33-122"},
}};

// Each row is one direction, because the way back has its own links. The number of links is the
// cost of the edge: 12-428 to 12-494 costs 5, 12-521 to 12-494 costs 2.
const std::vector<Passage> PASSAGES{
    {"Форпост", "8-259", "8-294", {"forpost1", "forpost4", "up"}},
    {"Форпост", "8-294", "8-259", {"forpost1", "main", "up"}},
    {"Октал", "12-428", "12-494", {"city2_2", "city2_4", "city2_5", "city2_8", "up"}},
    {"Октал", "12-494", "12-428", {"city2_5", "city2_4", "city2_2", "city2_1", "up"}},
    {"Октал", "12-428", "12-521", {"city2_2", "city2_4", "city2_7", "up"}},
    {"Октал", "12-521", "12-428", {"city2_4", "city2_2", "city2_1", "up"}},
    {"Октал", "12-521", "12-494", {"city2_8", "up"}},
    {"Октал", "12-494", "12-521", {"city2_7", "up"}},
};

namespace
{

namespace graph = map::graph;
using nlohmann::ordered_json;

// Doubles as the ceiling of saturating_add. relax needs a strictly smaller cost, so a saturated
// sum never counts as reaching a node.
constexpr std::uint32_t UNREACHED = std::numeric_limits<std::uint32_t>::max();

// Callers get null both for an id the map does not know and for an inactive tile.
const graph::Tile* active_tile(const graph::TileGraph& map, std::string_view id)
{
    const graph::Tile* tile = graph::tile_graph_index_of(map, id);
    return tile != nullptr && tile->active ? tile : nullptr;
}

// Must match the row-by-row layout of path::walk_lengths_from, whose result is indexed with it: on
// a grid 180 wide, x 3 and y 2 give 363.
std::size_t position_of(const graph::Tile& tile)
{
    return tile.x + std::size_t{graph::GRID_WIDTH} * tile.y;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b)
{
    // Added in 64 bits, since a wrapped 32-bit sum would look like a very cheap route.
    const std::uint64_t sum = std::uint64_t{a} + b;
    return sum > UNREACHED ? UNREACHED : static_cast<std::uint32_t>(sum);
}

// The last step into a node on its cheapest chain so far. The node stepped into is not stored
// here: it is the index in search_route's incoming list.
struct Edge
{
    enum class Kind
    {
        Walk,
        Teleport,
        Planar,
        City,
    };

    std::size_t from = 0;
    Kind kind = Kind::Walk;
    // Set for Planar edges only.
    std::uint8_t island_id = 0;
    // Set for City edges only, where build_route dereferences it without a check. It points into
    // PASSAGES, which outlives any search.
    const Passage* passage = nullptr;
};

ordered_json list_json(const std::vector<std::string>& items)
{
    // Starts as an array, so a leg without links is written as [] and not null.
    ordered_json out = ordered_json::array();
    for (const auto& item : items)
    {
        out.push_back(item);
    }
    return out;
}

} // namespace

// No target gives null; otherwise the result is an object with one key, such as {"Tile": "8-259"}
// or {"Building": {"town": ..., "enter": ...}}.
ordered_json travel_target_json(const std::optional<TravelTarget>& target)
{
    if (!target)
    {
        return nullptr;
    }
    if (const auto* tile = std::get_if<TravelTarget::Tile>(&target->value))
    {
        return ordered_json{{"Tile", tile->id}};
    }
    const auto& building = std::get<TravelTarget::Building>(target->value);
    ordered_json inner;
    inner["town"] = building.town;
    inner["enter"] = town::building_enter_json(building.enter);
    return ordered_json{{"Building", std::move(inner)}};
}

// Wraps each leg in an object whose one key names its kind, such as {"EnterTeleport": {"gate":
// "8-537"}}; Walk alone carries a bare tile id instead of an inner object.
ordered_json route_leg_json(const RouteLeg& leg)
{
    // std::visit needs an overload for every alternative of the variant, so a new kind of leg does
    // not compile until it is handled here.
    struct Visitor
    {
        ordered_json operator()(const leg::Walk& walk) const
        {
            return ordered_json{{"Walk", walk.tile}};
        }

        ordered_json operator()(const leg::EnterTeleport& enter) const
        {
            return ordered_json{{"EnterTeleport", ordered_json{{"gate", enter.gate}}}};
        }

        ordered_json operator()(const leg::SelectTeleport& select) const
        {
            return ordered_json{{"SelectTeleport", ordered_json{{"dest", select.dest}}}};
        }

        ordered_json operator()(const leg::TraverseCity& city) const
        {
            ordered_json inner;
            inner["from"] = city.from;
            inner["to"] = city.to;
            inner["links"] = list_json(city.links);
            return ordered_json{{"TraverseCity", std::move(inner)}};
        }

        ordered_json operator()(const leg::PlanarJump& jump) const
        {
            ordered_json inner;
            inner["island_id"] = jump.island_id;
            inner["landing"] = jump.landing;
            return ordered_json{{"PlanarJump", std::move(inner)}};
        }

        ordered_json operator()(const leg::EnterTownBuilding& enter) const
        {
            ordered_json inner;
            inner["town"] = enter.town;
            inner["entrance"] = enter.entrance;
            inner["quarter_gos"] = list_json(enter.quarter_gos);
            inner["enter"] = town::building_enter_json(enter.enter);
            return ordered_json{{"EnterTownBuilding", std::move(inner)}};
        }

        ordered_json operator()(const leg::TownInteriorMove& move) const
        {
            ordered_json inner;
            inner["town"] = move.town;
            inner["quarter_gos"] = list_json(move.quarter_gos);
            inner["enter"] = town::building_enter_json(move.enter);
            return ordered_json{{"TownInteriorMove", std::move(inner)}};
        }

        ordered_json operator()(const leg::ExitTown& exit) const
        {
            ordered_json inner;
            inner["town"] = exit.town;
            inner["quarter_gos"] = list_json(exit.quarter_gos);
            inner["up_go"] = exit.up_go;
            inner["then"] = travel_target_json(exit.then);
            return ordered_json{{"ExitTown", std::move(inner)}};
        }

        ordered_json operator()(const leg::LeaveBuilding& leave) const
        {
            return ordered_json{{"LeaveBuilding", ordered_json{{"then", travel_target_json(leave.then)}}}};
        }
    };

    return std::visit(Visitor{}, leg);
}

// Keeps the list free of inactive tiles and duplicates. search_route relies on both: it
// dereferences each node's tile, and a teleport that is also the origin or goal must keep index 0
// or 1. The scan is linear, which suits a list this short.
void add_route_node(const graph::TileGraph& map, std::string_view id, std::vector<std::string>& nodes)
{
    if (active_tile(map, id) != nullptr && std::ranges::find(nodes, id) == nodes.end())
    {
        nodes.emplace_back(id);
    }
}

namespace
{

// Walk lengths from each searched tile; the plannings toward several goals from
// one origin share them (without sharing, each search is a fresh one).
class WalkLengths
{
public:
    explicit WalkLengths(bool keep)
        : keep_(keep)
    {}

    // When keeping, the span points into kept_ and stays valid as the map grows, because rehashing
    // does not move its elements. Otherwise it is the thread's scratch array, which the next walk
    // search overwrites. The key is the position alone, so one object must serve one graph.
    std::span<const std::int32_t> from(const graph::TileGraph& map, std::size_t position, PlanStats& counted)
    {
        if (keep_)
        {
            if (auto found = kept_.find(position); found != kept_.end())
            {
                return found->second;
            }
        }
        const auto lengths = path::walk_lengths_from(map, position);
        ++counted.path_searches;
        if (!keep_)
        {
            return lengths;
        }
        // The lengths must be copied, since the source span does not survive the next search.
        return kept_.emplace(position, std::vector<std::int32_t>(lengths.begin(), lengths.end())).first->second;
    }

private:
    bool keep_;
    std::unordered_map<std::size_t, std::vector<std::int32_t>> kept_;
};

// The cheapest chain of edges from the origin (node 0) to the goal (node 1).
struct Found
{
    std::vector<std::string> nodes;
    // Pairs of the node entered and the edge into it, in travel order.
    std::vector<std::pair<std::size_t, Edge>> edges;
    // Walking steps, plus 1 for each teleport or planar jump, plus the number of links of each
    // passage.
    std::uint32_t length = 0;
};

// Expects both ids to be active and different, which its callers check first. For example, 12
// steps to a teleport, 1 for the teleport and 4 steps from its landing give a length of 17, which
// beats a direct walk of 18.
std::expected<Found, RouteError> search_route(
    const graph::TileGraph& map,
    std::string_view from,
    std::string_view to,
    const RouteOptions& options,
    PlanStats& counted,
    WalkLengths& shared)
{
    // The origin and goal take indexes 0 and 1 before anything is appended; the search, the stop
    // test and the walk back depend on that.
    std::vector<std::string> nodes{std::string(from), std::string(to)};
    if (options.teleports)
    {
        for (const Teleport& teleport : TELEPORTS)
        {
            add_route_node(map, teleport.tile, nodes);
        }
    }
    if (options.cities)
    {
        for (const Passage& passage : PASSAGES)
        {
            // Both ends must be active, or this passage adds neither of them.
            if (active_tile(map, passage.from) != nullptr && active_tile(map, passage.to) != nullptr)
            {
                add_route_node(map, passage.from, nodes);
                add_route_node(map, passage.to, nodes);
            }
        }
    }
    if (options.planar)
    {
        add_route_node(map, PLANAR_GATE, nodes);
        for (const auto& island : islands::ISLANDS)
        {
            add_route_node(map, island.landing, nodes);
        }
    }
    const std::size_t count = nodes.size();
    std::vector<const graph::Tile*> tiles;
    for (const auto& id : nodes)
    {
        // Runs parallel to nodes and holds no null, because the two ends were checked by the
        // caller and the rest by add_route_node.
        tiles.push_back(graph::tile_graph_index_of(map, id));
    }
    const auto index_of = [&](std::string_view id) -> std::optional<std::size_t> {
        auto found = std::ranges::find(nodes, id);
        return found == nodes.end() ? std::nullopt : std::optional<std::size_t>(found - nodes.begin());
    };

    std::vector<std::uint32_t> best(count, UNREACHED);
    std::vector<std::optional<Edge>> incoming(count);
    // Walk lengths between nodes, -1 for no walk; filled a row at a time.
    std::vector<std::int32_t> lengths(count * count, -1);
    // searched guards the expensive part, one search per start node; measured makes pairs_measured
    // count each ordered pair once.
    std::vector<bool> searched(count, false);
    std::vector<bool> measured(count * count, false);
    const auto walk_length = [&](std::size_t u, std::size_t v) {
        if (!measured[u * count + v])
        {
            measured[u * count + v] = true;
            if (!searched[u])
            {
                // One search gives every walk from u.
                const auto from_u = shared.from(map, position_of(*tiles[u]), counted);
                // The whole row is copied at once, because the span may be scratch memory that the
                // search from another node reuses.
                for (std::size_t w = 0; w < count; ++w)
                {
                    lengths[u * count + w] = w == u ? 0 : from_u[position_of(*tiles[w])];
                }
                searched[u] = true;
            }
            ++counted.pairs_measured;
        }
        return lengths[u * count + v];
    };
    using Entry = std::pair<std::uint32_t, std::size_t>;
    // priority_queue puts the greatest element on top, so the comparison is turned round to bring
    // out the smallest cost. Equal costs are ordered by tile id as text, where "12-428" comes
    // before "8-259", which keeps the result independent of node indexes.
    const auto after = [&](const Entry& a, const Entry& b) {
        if (a.first != b.first)
        {
            return a.first > b.first;
        }
        return nodes[a.second] > nodes[b.second];
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(after)> heap(after);
    // On equal cost the earlier edge stays. Walks are tried before the other edges of a node, so a
    // one-step walk wins over a teleport of cost 1. Older heap entries for the node are not
    // removed but skipped when popped.
    const auto relax = [&](std::size_t v, std::uint32_t cost, Edge edge) {
        if (cost < best[v])
        {
            best[v] = cost;
            incoming[v] = edge;
            heap.emplace(cost, v);
        }
    };
    best[0] = 0;
    heap.emplace(0, 0);
    while (!heap.empty())
    {
        const auto [d, u] = heap.top();
        heap.pop();
        // No edge has a negative cost, so the goal's cost is final once it is popped.
        if (u == 1)
        {
            break;
        }
        if (d > best[u])
        {
            continue;
        }
        for (std::size_t v = 0; v < count; ++v)
        {
            if (v == u)
            {
                continue;
            }
            // A step changes x and y by at most 1, so the larger coordinate difference is the
            // least a walk can take. With d 10 and tiles at (5, 5) and (9, 17) the bound is 22; if
            // v is already reached at 20, the pair is dropped and may save a whole grid search.
            const auto bound = saturating_add(
                d,
                static_cast<std::uint32_t>(
                    std::max(std::abs(tiles[u]->x - tiles[v]->x), std::abs(tiles[u]->y - tiles[v]->y))));
            if (bound >= best[v])
            {
                continue;
            }
            const std::int32_t length = walk_length(u, v);
            if (length >= 0)
            {
                relax(
                    v,
                    saturating_add(d, static_cast<std::uint32_t>(length)),
                    Edge{.from = u, .kind = Edge::Kind::Walk});
            }
        }
        // Departure depends on cell_in_list_a and arrival on TELEPORTS, so any node the list
        // accepts can start a teleport, the origin included.
        if (options.teleports && ruzad_ived::page::cell_in_list_a(nodes[u]))
        {
            for (const Teleport& teleport : TELEPORTS)
            {
                if (teleport.tile == nodes[u] || active_tile(map, teleport.tile) == nullptr)
                {
                    continue;
                }
                if (auto v = index_of(teleport.tile))
                {
                    // Costs 1 here although build_route writes two legs for it, so a route can
                    // have more legs than its search length.
                    relax(*v, saturating_add(d, 1), Edge{.from = u, .kind = Edge::Kind::Teleport});
                }
            }
        }
        if (options.planar && nodes[u] == PLANAR_GATE)
        {
            for (const auto& island : islands::ISLANDS)
            {
                if (active_tile(map, island.landing) == nullptr)
                {
                    continue;
                }
                if (auto v = index_of(island.landing))
                {
                    relax(
                        *v,
                        saturating_add(d, 1),
                        Edge{.from = u, .kind = Edge::Kind::Planar, .island_id = island.id});
                }
            }
        }
        if (options.cities)
        {
            for (const Passage& passage : PASSAGES)
            {
                // The far end is checked again because u may be a node for another reason, such as
                // being the origin, while this passage was left out above.
                if (passage.from != nodes[u] || active_tile(map, passage.to) == nullptr)
                {
                    continue;
                }
                if (auto v = index_of(passage.to))
                {
                    relax(
                        *v,
                        saturating_add(d, static_cast<std::uint32_t>(passage.links.size())),
                        Edge{.from = u, .kind = Edge::Kind::City, .passage = &passage});
                }
            }
        }
    }
    if (best[1] == UNREACHED)
    {
        return std::unexpected(RouteError::NoPath);
    }
    // index_of and the heap's order read nodes, so neither may be used after this move.
    Found found{.nodes = std::move(nodes), .edges = {}, .length = best[1]};
    // Walks back from the goal. Node 0 starts at cost 0 and relax cannot lower that, so it never
    // gets an incoming edge, and every other reached node has one.
    for (std::size_t at = 1; at != 0;)
    {
        const Edge& edge = incoming[at].value();
        found.edges.emplace_back(at, edge);
        at = edge.from;
    }
    std::ranges::reverse(found.edges);
    return found;
}

// Expects the edges in travel order, as search_route leaves them; each edge starts at the tile
// where the one before it ended, so the legs join up.
Route build_route(const graph::TileGraph& map, const Found& found, PlanStats& counted)
{
    const auto& nodes = found.nodes;
    const auto& edges = found.edges;
    Route route;
    for (const auto& [target, edge] : edges)
    {
        const std::string& a = nodes[edge.from];
        const std::string& b = nodes[target];
        switch (edge.kind)
        {
            case Edge::Kind::Walk:
            {
                ++counted.path_searches;
                // The weighted path may take more steps than the search measured, since it prefers
                // cheap tiles to few tiles. The unweighted one is the fallback, and value() throws
                // if that fails too.
                auto walk = path::find_path(map, a, b, true);
                if (!walk)
                {
                    ++counted.path_searches;
                    walk = path::find_path(map, a, b, false);
                }
                for (auto& id : walk.value())
                {
                    // find_path leaves out a and ends with b, so each tile entered becomes one leg
                    // and no tile is repeated where edges meet.
                    route.emplace_back(leg::Walk{std::move(id)});
                }
                break;
            }
            case Edge::Kind::Teleport:
                // The teleport takes two legs: entering at the gate, then selecting the
                // destination.
                route.emplace_back(leg::EnterTeleport{a});
                route.emplace_back(leg::SelectTeleport{b});
                break;
            case Edge::Kind::City:
            {
                leg::TraverseCity city{.from = a, .to = b, .links = {}};
                for (std::string_view link : edge.passage->links)
                {
                    city.links.emplace_back(link);
                }
                route.emplace_back(std::move(city));
                break;
            }
            case Edge::Kind::Planar:
                route.emplace_back(leg::PlanarJump{.island_id = edge.island_id, .landing = b});
                break;
        }
    }
    return route;
}

} // namespace

// The origin is checked first, so two bad ids report PlayerOnInactiveTile. The early returns,
// including the empty route for equal ids, leave the caller's stats untouched.
std::expected<Route, RouteError> plan_route(
    const graph::TileGraph& map,
    std::string_view from,
    std::string_view to,
    const RouteOptions& options,
    PlanStats* stats)
{
    if (active_tile(map, from) == nullptr)
    {
        return std::unexpected(RouteError::PlayerOnInactiveTile);
    }
    if (active_tile(map, to) == nullptr)
    {
        return std::unexpected(RouteError::DestinationNotWalkable);
    }
    if (from == to)
    {
        return Route{};
    }
    PlanStats local;
    PlanStats& counted = stats != nullptr ? *stats : local;
    counted = {};
    // Nothing is kept between searches here, because search_route already runs at most one per
    // node.
    WalkLengths fresh(false);
    auto found = search_route(map, from, to, options, counted, fresh);
    if (!found)
    {
        return std::unexpected(found.error());
    }
    return build_route(map, *found, counted);
}

// Answers the goal with the lowest cost(route) plus extra, and on a tie the one listed first. cost
// must not return less than the route's search length, or the pruning below could discard the true
// winner. Inactive and unreachable goals are passed over, and NoPath means none was left.
std::expected<CheapestRoute, RouteError> plan_cheapest_route(
    const graph::TileGraph& map,
    std::string_view from,
    std::span<const RouteGoal> goals,
    const RouteOptions& options,
    const std::function<std::size_t(const Route&)>& cost)
{
    if (active_tile(map, from) == nullptr)
    {
        return std::unexpected(RouteError::PlayerOnInactiveTile);
    }
    PlanStats counted;
    WalkLengths shared(true);

    struct Candidate
    {
        std::size_t bound = 0;
        std::size_t index = 0;
        // Empty when the origin already is the goal; the candidate then gets an empty route.
        std::optional<Found> found;
    };

    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < goals.size(); ++i)
    {
        const std::string_view to = goals[i].tile;
        if (active_tile(map, to) == nullptr)
        {
            continue;
        }
        if (from == to)
        {
            candidates.push_back(Candidate{.bound = goals[i].extra, .index = i, .found = std::nullopt});
            continue;
        }
        if (auto found = search_route(map, from, to, options, counted, shared))
        {
            candidates.push_back(
                Candidate{.bound = found->length + goals[i].extra, .index = i, .found = std::move(*found)});
        }
    }
    if (candidates.empty())
    {
        return std::unexpected(RouteError::NoPath);
    }
    // A route costs at least its search length, so a goal whose bound is
    // past the best cost found cannot win and is never built.
    std::ranges::sort(candidates, {}, [](const Candidate& c) { return std::pair{c.bound, c.index}; });
    std::optional<CheapestRoute> best;
    std::size_t best_cost = 0;
    for (const Candidate& candidate : candidates)
    {
        // The candidates are sorted by bound and then index, so the first that cannot win ends the
        // loop. With a best cost of 20 from goal 2, a bound of 20 is still built for goal 1, which
        // would win the tie, but stops the loop for goal 3.
        if (best && (candidate.bound > best_cost || (candidate.bound == best_cost && candidate.index > best->goal)))
        {
            break;
        }
        Route route = candidate.found ? build_route(map, *candidate.found, counted) : Route{};
        const std::size_t total = cost(route) + goals[candidate.index].extra;
        if (!best || total < best_cost || (total == best_cost && candidate.index < best->goal))
        {
            best = CheapestRoute{.goal = candidate.index, .route = std::move(route)};
            best_cost = total;
        }
    }
    // Set by now, because the list is not empty and the first candidate is always taken.
    return std::move(*best);
}

// Compares step counts alone, ignoring tile costs and the teleport itself. Gives nothing when no
// Tile row of the menu has a walk to the target.
std::optional<TeleportChoice> choose_teleport(
    const graph::TileGraph& map,
    std::optional<std::string_view> origin,
    std::string_view target)
{
    // Stays empty when the origin is unknown or cannot walk to the target; a teleport is then used
    // whenever one leads there.
    std::optional<std::size_t> own;
    if (origin)
    {
        if (auto walk = path::find_path(map, *origin, target, false))
        {
            own = walk->size();
        }
    }
    std::optional<std::pair<std::uint8_t, std::size_t>> kept;
    for (const TeleportMenuRow& row : TELEPORT_MENU)
    {
        if (row.kind != TeleportMenuRow::Kind::Tile)
        {
            continue;
        }
        auto walk = path::find_path(map, row.target, target, false);
        if (walk && (!kept || walk->size() < kept->second))
        {
            kept = std::pair{row.menu_id, walk->size()};
        }
    }
    if (!kept)
    {
        return std::nullopt;
    }
    // The teleport must be strictly shorter: 12 steps from its landing against 12 from the origin
    // means walking.
    return TeleportChoice{.menu_id = kept->first, .use_teleport = !own || kept->second < *own};
}

// Tries the plain walk first, as it is cheaper than a full plan. NoPath is the one error that
// counts: an inactive origin or target answers false.
bool route_unreachable(const graph::TileGraph& map, std::string_view from, std::string_view to)
{
    if (path::find_path(map, from, to, false))
    {
        return false;
    }
    auto planned = plan_route(map, from, to, RouteOptions{});
    return !planned && planned.error() == RouteError::NoPath;
}

// Answers true only on proof; an unknown position or a town missing from the catalog gives false.
bool target_unreachable(
    const graph::TileGraph& map,
    std::optional<std::string_view> position,
    const TravelTarget& target,
    const town::TownsCatalog& catalog)
{
    if (!position)
    {
        return false;
    }
    if (const auto* tile = std::get_if<TravelTarget::Tile>(&target.value))
    {
        return route_unreachable(map, *position, tile->id);
    }
    const auto& building = std::get<TravelTarget::Building>(target.value);
    const auto found = catalog.find(building.town);
    // The check for empty entrances matters because all_of is true for an empty list and would
    // report the town unreachable.
    if (found == catalog.end() || found->second.entrances.empty())
    {
        return false;
    }
    // One entrance that can be reached is enough to make the building reachable.
    return std::ranges::all_of(found->second.entrances, [&](const town::TownEntrance& entrance) {
        return route_unreachable(map, *position, entrance.tile);
    });
}

// The last step is always the walk to the target; at most one scroll step goes before it.
std::vector<CastleTripStep> plan_route_between(
    const graph::TileGraph& map,
    std::optional<std::string_view> origin,
    std::string_view target,
    bool use_scroll)
{
    std::vector<CastleTripStep> steps;
    if (use_scroll)
    {
        if (auto choice = choose_teleport(map, origin, target); choice && choice->use_teleport)
        {
            // An unknown origin counts as reachable without the scroll, since nothing shows
            // otherwise.
            steps.emplace_back(TeleportScrollStep{
                .menu_id = choice->menu_id,
                .reachable_without_scroll = !origin || !route_unreachable(map, *origin, target)});
        }
    }
    steps.emplace_back(WalkToTileStep{std::string(target)});
    return steps;
}

} // namespace ruzad_ived::plugins::movement::route
