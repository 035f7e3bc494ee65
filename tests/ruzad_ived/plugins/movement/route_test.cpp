#include "ruzad_ived/plugins/movement/route.hpp"

#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/grid.hpp"
#include "ruzad_ived/plugins/movement/literal_search.hpp"
#include "ruzad_ived/plugins/movement/stand_in_world.hpp"

namespace route_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace route = ruzad_ived::plugins::movement::route;
namespace town = ruzad_ived::plugins::movement::town;
using route::RouteError;
using route::RouteOptions;
using test_grid::at;

// The defaults have the three means of travel switched on, so an option set such as {.teleports =
// false} turns off that one and leaves the other two.
constexpr RouteOptions ALL{};
constexpr RouteOptions NONE{.teleports = false, .cities = false, .planar = false};

std::string code(int x, int y)
{
    return graph::blank_tile(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)).id;
}

// Counts the legs of one variant type, for checks that a means of travel does not appear whatever
// the rest of the route looks like.
template <class Leg>
std::size_t count_of(const route::Route& legs)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(legs, [](const route::RouteLeg& leg) { return std::holds_alternative<Leg>(leg); }));
}

TEST(PlanRoute, refusals_and_the_empty_route)
{
    const auto& world = test_grid::stand_in_world();
    route::PlanStats stats;
    EXPECT_EQ(route::plan_route(world, "8-197", "8-197", NONE, &stats), route::Route{});
    EXPECT_EQ(route::plan_route(world, "1-1", "8-197", ALL), std::unexpected(RouteError::PlayerOnInactiveTile));
    EXPECT_EQ(
        route::plan_route(world, "8-197", "1-1", ALL, &stats),
        std::unexpected(RouteError::DestinationNotWalkable));
    // Both ends are checked before any distance is measured, so a refused request leaves the
    // search counter at zero.
    EXPECT_EQ(stats.path_searches, 0U) << "refused before any search";
    EXPECT_EQ(route::plan_route(world, "8-197", "99-999", ALL), std::unexpected(RouteError::DestinationNotWalkable));
}

TEST(PlanRoute, uses_teleports_passages_and_the_planar_gate_on_the_stand_in_world)
{
    const auto& world = test_grid::stand_in_world();
    // "27-286" has no road: only a teleport reaches it.
    auto teleported = route::plan_route(world, "8-197", "27-286", ALL);
    ASSERT_TRUE(teleported);
    ASSERT_GE(teleported->size(), 2U);
    EXPECT_TRUE(std::holds_alternative<route::leg::SelectTeleport>(teleported->back()));
    EXPECT_EQ(std::get<route::leg::SelectTeleport>(teleported->back()).dest, "27-286");
    EXPECT_EQ(route::plan_route(world, "8-197", "27-286", {.teleports = false}), std::unexpected(RouteError::NoPath));

    // An island spot behind the planar gate.
    auto planar = route::plan_route(world, "8-197", "11-397", ALL);
    ASSERT_TRUE(planar);
    // The gate jump has a fixed neighbourhood: the walk must end on the gate tile 12-168 just
    // before it, and the island walk goes on from the landing tile. Looking at the leg before the
    // jump needs an origin away from the gate, as 8-197 is.
    const auto jump = std::ranges::find_if(*planar, [](const auto& leg) {
        return std::holds_alternative<route::leg::PlanarJump>(leg);
    });
    ASSERT_NE(jump, planar->end());
    EXPECT_EQ(std::get<route::leg::PlanarJump>(*jump).island_id, 6);
    EXPECT_EQ(std::get<route::leg::PlanarJump>(*jump).landing, "11-398");
    EXPECT_EQ(std::get<route::leg::Walk>(*(jump - 1)).tile, "12-168");
    EXPECT_EQ(std::get<route::leg::Walk>(planar->back()).tile, "11-397");
    EXPECT_EQ(route::plan_route(world, "8-197", "11-397", {.planar = false}), std::unexpected(RouteError::NoPath));

    // With teleports off no teleport leg appears, however long the walk.
    auto walked = route::plan_route(world, "9-303", "8-537", {.teleports = false});
    ASSERT_TRUE(walked);
    EXPECT_EQ(count_of<route::leg::EnterTeleport>(*walked), 0U);
    // Both ends are teleport tiles, so the route is two legs with no walking: enter at the origin,
    // select the destination.
    auto jumped = route::plan_route(world, "9-303", "8-537", ALL);
    ASSERT_TRUE(jumped);
    EXPECT_EQ(*jumped, (route::Route{route::leg::EnterTeleport{"9-303"}, route::leg::SelectTeleport{"8-537"}}))
        << "the origin itself is a teleport";
}

TEST(PlanRoute, a_walk_of_the_same_cost_as_a_teleport_wins)
{
    auto tiles = test_grid::blank_grid();
    test_grid::open_block(tiles, 80, 100, 40, 60);
    const auto g = test_grid::build(std::move(tiles));
    // From (90, 51): the teleport 9-303 (92, 48) is 3 steps away, 8-537 (86, 55) 4.
    const std::string origin = code(90, 51);
    auto planned = route::plan_route(g, origin, "8-537", ALL);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->size(), 4U);
    EXPECT_EQ(count_of<route::leg::Walk>(*planned), 4U);
}

TEST(PlanRoute, a_town_passage_needs_both_gates_and_wins_over_a_longer_walk)
{
    auto tiles = test_grid::blank_grid();
    // The two Форпост gates, 8-259 (78, 46) and 8-294 (83, 47), joined by a long way round.
    test_grid::open_block(tiles, 78, 83, 40, 40);
    test_grid::open_block(tiles, 78, 78, 40, 46);
    test_grid::open_block(tiles, 83, 83, 40, 47);
    // Passes a copy, because `tiles` is changed below to build the second grid.
    const auto g = test_grid::build(tiles);
    auto planned = route::plan_route(g, "8-259", "8-294", ALL);
    ASSERT_TRUE(planned);
    EXPECT_EQ(*planned, (route::Route{route::leg::TraverseCity{"8-259", "8-294", {"forpost1", "forpost4", "up"}}}));
    EXPECT_EQ(count_of<route::leg::TraverseCity>(*route::plan_route(g, "8-259", "8-294", {.cities = false})), 0U);
    // With its second gate closed the passage must not be used, even though the destination is the
    // tile next to that gate.
    test_grid::by_code(tiles, "8-294").active = false;
    at(tiles, 83, 46).active = true;
    const auto closed = test_grid::build(std::move(tiles));
    EXPECT_EQ(count_of<route::leg::TraverseCity>(*route::plan_route(closed, "8-259", code(83, 46), ALL)), 0U);
}

TEST(PlanRoute, measures_each_node_pair_at_most_once)
{
    const auto& world = test_grid::stand_in_world();
    for (const char* target : {"36-307", "28-495", "12-521", "27-286"})
    {
        // Fresh counters for each target, so the bound and the comparison with the plain planner's
        // own search count apply to a single plan.
        route::PlanStats stats;
        std::size_t literal_searches = 0;
        const auto planned = route::plan_route(world, "8-12", target, ALL, &stats);
        const auto literal = literal_search::plan_route(world, "8-12", target, ALL, &literal_searches);
        EXPECT_EQ(planned, literal) << target;
        EXPECT_LE(stats.pairs_measured, 420U) << target;
        EXPECT_EQ(stats.pairs_measured, literal_searches) << target;
    }
}

TEST(PlanRoute, matches_the_plain_transcription_on_random_worlds)
{
    std::mt19937 random(424242);
    const std::initializer_list<std::string_view> special = {
        "8-537",
        "12-268",
        "9-303",
        "12-168",
        "11-398",
        "28-462",
        "8-259",
        "8-294",
        "12-428",
        "12-494",
        "12-521",
        "27-286"};
    std::uniform_int_distribution<int> x(55, 125);
    std::uniform_int_distribution<int> y(35, 113);
    const RouteOptions option_sets[] = {ALL, NONE, {.teleports = false}, {.cities = false}, {.planar = false}};
    int planned = 0;
    for (int world = 0; world < 6; ++world)
    {
        const auto g = test_grid::random_world(random, world % 2 == 0 ? 0.6 : 0.78, special);
        for (int pair = 0; pair < 6; ++pair)
        {
            const std::string from = code(x(random), y(random));
            // Even pairs aim at a random tile. Odd ones take entry 1, 3 or 5 of the list, which
            // are 12-268, 12-168 and 28-462, so that planning towards named tiles is compared too.
            const std::string to = pair % 2 == 0 ? code(x(random), y(random)) : std::string(*(special.begin() + pair));
            for (const auto& options : option_sets)
            {
                auto fast = route::plan_route(g, from, to, options);
                EXPECT_EQ(fast, literal_search::plan_route(g, from, to, options)) << from << " -> " << to;
                planned += fast.has_value() ? 1 : 0;
            }
        }
    }
    // Two planners that refuse everything would also agree, so at least one request must yield a
    // route.
    EXPECT_GT(planned, 0) << "the generated worlds must give some routes";
}

TEST(RouteLeg, serialises_by_variant_name)
{
    using route::TravelTarget;
    using Enter = town::BuildingEnter;
    // A leg becomes an object with one key, the variant's name. Walk holds the bare tile code, and
    // the other legs hold an object of named members. Whole dumps are compared, so member order
    // counts as well.
    EXPECT_EQ(route::route_leg_json(route::leg::Walk{"8-1"}).dump(), R"({"Walk":"8-1"})");
    EXPECT_EQ(
        route::route_leg_json(route::leg::EnterTeleport{"9-303"}).dump(),
        R"({"EnterTeleport":{"gate":"9-303"}})");
    EXPECT_EQ(
        route::route_leg_json(route::leg::TraverseCity{"8-259", "8-294", {"forpost1", "up"}}).dump(),
        R"({"TraverseCity":{"from":"8-259","to":"8-294","links":["forpost1","up"]}})");
    EXPECT_EQ(
        route::route_leg_json(route::leg::PlanarJump{7, "28-462"}).dump(),
        R"({"PlanarJump":{"island_id":7,"landing":"28-462"}})");
    EXPECT_EQ(
        route::route_leg_json(route::leg::ExitTown{"city2", {"city2_1"}, "up", TravelTarget{TravelTarget::Tile{"8-1"}}})
            .dump(),
        R"({"ExitTown":{"town":"city2","quarter_gos":["city2_1"],"up_go":"up","then":{"Tile":"8-1"}}})");
    EXPECT_EQ(
        route::route_leg_json(route::leg::LeaveBuilding{
                                  TravelTarget{TravelTarget::Building{"forpost", Enter{Enter::Kind::Build, "bar0"}}}})
            .dump(),
        R"({"LeaveBuilding":{"then":{"Building":{"town":"forpost","enter":{"Build":"bar0"}}}}})");
    // A leg without a follow-up target writes `then` as null and does not leave the key out.
    EXPECT_EQ(route::route_leg_json(route::leg::LeaveBuilding{}).dump(), R"({"LeaveBuilding":{"then":null}})");
}

TEST(ChooseTeleport, the_shortest_teleport_walk_and_whether_it_beats_the_own_walk)
{
    const auto& world = test_grid::stand_in_world();
    // Standing on the target: the flag stays clear.
    auto here = route::choose_teleport(world, "12-268", "12-268");
    ASSERT_TRUE(here);
    EXPECT_EQ(*here, (route::TeleportChoice{.menu_id = 5, .use_teleport = false}));
    // No origin: the teleport is used.
    EXPECT_EQ(route::choose_teleport(world, std::nullopt, "12-260"), (route::TeleportChoice{5, true}));
    // No teleport reaches an island.
    EXPECT_EQ(route::choose_teleport(world, "8-197", "11-397"), std::nullopt);
}

TEST(Reachability, without_a_scroll)
{
    const auto& world = test_grid::stand_in_world();
    using route::TravelTarget;
    // The answer is true only when both ends are usable and no route joins them. Cases that cannot
    // be judged, such as an inactive tile or a missing origin, give false.
    EXPECT_FALSE(route::route_unreachable(world, "8-197", "12-521"));
    EXPECT_FALSE(route::route_unreachable(world, "8-197", "27-286")) << "a teleport reaches it";
    EXPECT_FALSE(route::route_unreachable(world, "8-197", "1-1")) << "an inactive tile is no answer";
    EXPECT_FALSE(route::target_unreachable(world, std::nullopt, TravelTarget{TravelTarget::Tile{"8-1"}}));

    auto tiles = test_grid::blank_grid();
    // Two active areas with a gap between them and no active teleport tile: here the answer does
    // become true.
    test_grid::open_block(tiles, 0, 2, 0, 2);
    at(tiles, 10, 10).active = true;
    const auto apart = test_grid::build(std::move(tiles));
    EXPECT_TRUE(route::route_unreachable(apart, "17-1", code(10, 10)));
    EXPECT_TRUE(route::target_unreachable(apart, "17-1", TravelTarget{TravelTarget::Tile{code(10, 10)}}));
    const TravelTarget tavern{TravelTarget::Building{"forpost", {town::BuildingEnter::Kind::Build, "bar0"}}};
    EXPECT_FALSE(route::route_unreachable(apart, "17-1", "8-259")) << "the gate is inactive here";
    EXPECT_FALSE(route::target_unreachable(apart, "17-1", tavern));
    // A catalog with its own copy of one town, so that clearing the entrances leaves the shared
    // catalog as it is. A town without entrances gives no tile to measure to, and the answer is
    // false, as it is for the unknown town below.
    town::TownsCatalog no_entrances{{"forpost", town::towns_catalog().at("forpost")}};
    no_entrances.at("forpost").entrances.clear();
    EXPECT_FALSE(route::target_unreachable(world, "8-197", tavern, no_entrances));
    const TravelTarget unknown{TravelTarget::Building{"nowhere", {town::BuildingEnter::Kind::Build, "x"}}};
    EXPECT_FALSE(route::target_unreachable(world, "8-197", unknown));
}

TEST(PlanRouteBetween, a_scroll_step_only_when_the_teleport_is_worth_it)
{
    const auto& world = test_grid::stand_in_world();
    // A neighbouring tile is reached on foot just as quickly, so the trip is a single walk
    // although the scroll is allowed.
    auto near = route::plan_route_between(world, "12-268", "12-267", true);
    EXPECT_EQ(near, (std::vector<route::CastleTripStep>{route::WalkToTileStep{"12-267"}}));
    // Without an origin there is no own walk to compare, so the teleport is used, with the same
    // menu_id that choose_teleport gives for this target. The step still says the target is
    // reachable without the scroll, since an unknown origin is not judged unreachable.
    auto far = route::plan_route_between(world, std::nullopt, "12-260", true);
    EXPECT_EQ(
        far,
        (std::vector<route::CastleTripStep>{
            route::TeleportScrollStep{.menu_id = 5, .reachable_without_scroll = true},
            route::WalkToTileStep{"12-260"}}));
    // The last argument rules the scroll out: with false the trip is the plain walk, even from an
    // unknown origin.
    EXPECT_EQ(
        route::plan_route_between(world, std::nullopt, "12-260", false),
        (std::vector<route::CastleTripStep>{route::WalkToTileStep{"12-260"}}));
}

} // namespace

} // namespace route_test
