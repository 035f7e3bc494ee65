// Ten walks in a row of the real engine on the double's own ground, as
// game-world serves it (its default towns, bots and ground, a travel timer on
// a running clock; one second here, to keep the suite short), under a client
// that plans on the stand-in world map: over the map page edge at column 90
// and on east of the cells the double draws itself, each walk starting where
// the last one ended.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/game_world.hpp"

namespace world_walk_series_test
{

namespace
{

namespace gw = test_support::game_world;
namespace ms = ruzad_ived::plugins::movement::driver::state;
namespace pages = rozuz_ovezoz::plugins::movement::pages;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Ходок";
constexpr gw::Cell START{80, 50}; // "8-381", where game-world puts a character

struct Leg
{
    std::string_view tile;
    gw::Cell cell;
};

// Each from where the one before ended.
constexpr Leg WALKS[] = {
    {"8-390", {89, 50}},
    {"9-363", {92, 50}},
    {"9-366", {95, 50}},
    {"9-334", {93, 49}},
    {"9-337", {96, 49}},
    {"9-370", {99, 50}},
    {"9-398", {97, 51}},
    {"9-366", {95, 50}},
    {"9-363", {92, 50}},
    {"8-390", {89, 50}},
};

class WorldWalkSeries : public ::testing::Test
{
protected:
    WorldWalkSeries()
    {
        world.add_character({.nick = std::string(NICK), .password = "pw", .cell = START});
    }

    // The driver's states since the `from`th one, as JSON texts.
    [[nodiscard]] std::vector<std::string> states_since(std::size_t from) const
    {
        std::vector<std::string> out;
        const auto all = harness.events_named("movement:state");
        for (std::size_t n = from; n < all.size(); ++n)
        {
            out.push_back(all[n].payload.dump());
        }
        return out;
    }

    [[nodiscard]] std::size_t state_count() const
    {
        return harness.events_named("movement:state").size();
    }

    // game-world's own world: the default seed, content and ground.
    gw::GameWorld world{gw::WorldOptions{.seed = 1, .real_time = true, .move_cooldown = 1s}};
    test_support::ProxyHarness harness{world.base_url(), gw::stand_in_tiles_image()};
};

TEST_F(WorldWalkSeries, the_stand_in_cells_of_the_walks_are_their_tiles)
{
    EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(START.x, START.y), "8-381");
    for (const Leg& leg : WALKS)
    {
        EXPECT_EQ(rozuz_ovezoz::stores::player_state::tile_label_at(leg.cell.x, leg.cell.y), leg.tile);
    }
}

TEST_F(WorldWalkSeries, ten_walks_in_a_row_each_arrive_where_they_were_sent)
{
    const auto started = test_support::start_movement_fixture(harness, std::string(NICK), "pw", true);
    ASSERT_TRUE(started) << started.error();
    const auto ports = rozuz_ovezoz::engine::page_ports(harness.context());

    gw::Cell from = START;
    for (const Leg& leg : WALKS)
    {
        SCOPED_TRACE(::testing::Message() << "from " << from.x << "," << from.y << " to " << leg.tile);
        const std::size_t before = state_count();
        pages::send_movement_event(
            ports,
            ms::event::WalkTo{.tile = std::string(leg.tile), .origin = ms::WalkOrigin::Player});
        pages::send_movement_event(ports, ms::event::StartWalk{});
        std::string last = "no state";
        // Up to nine steps of a second each, on a loaded machine.
        ASSERT_TRUE(test_support::wait_for(
            [&] {
                const auto states = states_since(before);
                last = states.empty() ? last : states.back();
                return last.find("\"Arrived\"") != std::string::npos || last.find("\"Error\"") != std::string::npos;
            },
            60s))
            << last;
        ASSERT_NE(last.find("\"Arrived\""), std::string::npos) << last;
        const auto character = world.character(NICK);
        ASSERT_TRUE(character);
        EXPECT_EQ(character->cell, leg.cell);
        from = leg.cell;
    }
}

} // namespace

} // namespace world_walk_series_test
