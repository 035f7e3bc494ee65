// The real engine's movement driver on the game world double's stand-in
// world, for what a walk does beside stepping: a bliss drink the game
// refuses is tried again within a minute, and a town's quarters are told to
// the front end by the double's own names.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_login.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "support/game_world/game_world.hpp"

namespace world_walk_bliss_test
{

namespace
{

namespace gw = test_support::game_world;
namespace ms = ruzad_ived::plugins::movement::driver::state;
using namespace std::chrono_literals;

constexpr gw::Cell START{89, 48};
constexpr std::string_view NICK = "Странник";
const std::string POTION = "Зелье Блаженства";
// Stops at the opening bracket, so the line is found whatever reason follows it.
constexpr std::string_view FAILED_LINE = "chat: client line: Усталость: не удалось выпить (";

// Steps take one second on a running clock, so the retry's minute passes in real time and this
// test is a long one.
gw::WorldOptions stand_in_options()
{
    gw::WorldOptions options;
    options.map = gw::stand_in_world();
    options.move_cooldown = 1s;
    options.real_time = true;
    options.default_content = false;
    return options;
}

// The members are built in the order they are declared: the harness needs the world's address, so
// the world comes before it. The character is added in the constructor body, after both exist.
class WorldWalkBliss : public ::testing::Test
{
protected:
    // Tiredness 90 gives the driver a reason to drink on the way, and three potions let a spent
    // one show as 3 going to 2.
    explicit WorldWalkBliss(
        gw::Character character = {
            .nick = std::string(NICK),
            .password = "pw",
            .tiredness = 90,
            .cell = START,
            .inventory = {{.uid = 905, .name = POTION, .count = 3, .tab = 27, .durability = 1, .magicreform = true}}})
    {
        world.add_character(std::move(character));
    }

    void start_engine()
    {
        const auto started = test_support::start_movement_fixture(harness, std::string(NICK), "pw", true);
        ASSERT_TRUE(started) << started.error();
    }

    void send(ms::MovementEvent event)
    {
        test_support::send_movement_event(harness, std::move(event));
    }

    // Counts what the double says is left, not what the engine believes. A stack that is gone
    // counts as 0.
    [[nodiscard]] std::uint32_t carried() const
    {
        const auto character = world.character(NICK);
        for (const auto& item : character->inventory)
        {
            if (item.name == POTION)
            {
                return item.count;
            }
        }
        return 0;
    }

    // Counts lines, not occurrences, so a line that holds the text twice counts once.
    [[nodiscard]] std::size_t lines_with(std::string_view text) const
    {
        const auto lines = capture.lines();
        return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    [[nodiscard]] std::string last_state() const
    {
        const auto all = harness.events_named("movement:state");
        return all.empty() ? std::string("no state") : all.back().payload.dump();
    }

    common::log::ScopedCapture capture;
    gw::GameWorld world{stand_in_options()};
    test_support::ProxyHarness harness{world.base_url(), gw::stand_in_tiles_image()};
};

TEST_F(WorldWalkBliss, a_bliss_the_game_refuses_mid_route_is_tried_again_within_a_minute)
{
    // One refusal: the first use of the potion fails and the retry goes through.
    world.edit([](gw::WorldState& state) { state.bliss_refusals = 1; });
    start_engine();
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "bliss",
        nlohmann::json{{"enabled", true}, {"skipDuringHunt", false}});
    ASSERT_TRUE(saved) << saved.error();

    // Tile 9-303 is cell 92,48, three columns east of the start. The walk is short, so the retry
    // has to come whether or not steps are still being made.
    send(ms::event::WalkTo{.tile = "9-303", .origin = ms::WalkOrigin::Player});
    send(ms::event::StartWalk{});
    ASSERT_TRUE(test_support::wait_for([&] { return lines_with(FAILED_LINE) > 0; }, 20s)) << last_state();
    const auto failed_at = rt::Clock::now();
    EXPECT_EQ(carried(), 3u) << "the refused use spent nothing";
    EXPECT_EQ(lines_with("Повторю не позже чем через 60 с."), 1u);

    // The count in the double drops from 3 to 2 when the retried use is accepted.
    ASSERT_TRUE(test_support::wait_for([&] { return carried() == 2u; }, 105s)) << last_state();
    // Its window is 60 s; the slack is for a loaded machine's scheduling, not
    // for a retry that waits a second window (120 s).
    EXPECT_LE(rt::Clock::now() - failed_at, 110s) << "the retry comes within its window";
    // The one accepted potion took the whole 90 off.
    EXPECT_EQ(world.character(NICK)->tiredness, 0);
    EXPECT_EQ(lines_with(FAILED_LINE), 1u) << "the line goes out once per walk";
    // The drink must not cost the walk its end: the route still has to report Arrived.
    EXPECT_TRUE(test_support::wait_for([&] { return last_state().find("\"Arrived\"") != std::string::npos; }, 30s))
        << last_state();
}

} // namespace

} // namespace world_walk_bliss_test
