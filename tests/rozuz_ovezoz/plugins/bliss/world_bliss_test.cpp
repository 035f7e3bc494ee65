// The bliss driver of the real engine against the game world double: a
// tiredness of 84 read from the info page stages the drink at the next tick,
// the dispatcher drinks the potion, the front end hears of it, and the
// cooldown keeps a second drink away.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_bliss_test
{

namespace
{

namespace gw = test_support::game_world;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Усталый";
const std::string POTION = "Зелье Блаженства";

// WorldEngine is a base and the log capture is a member, so the capture starts after the engine's
// base constructor has run and ends before the engine is torn down. Lines logged while the base is
// being built are therefore not in it.
class WorldBliss
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // Three potions are stocked, so the later checks can tell one drink (2 left) from two (1 left)
    // and from none (3).
    WorldBliss()
        : WorldEngine({
              .nick = std::string(NICK),
              .tiredness = 84,
              .cell = {80, 50},
              .inventory = {{.uid = 905, .name = POTION, .count = 3, .tab = 27, .durability = 1, .magicreform = true}},
          })
    {}

    // Reads the count from the game world double, not from the proxy's own state, so it shows what
    // the world really took. The first item of that name decides, and a missing potion counts as
    // 0. The character must exist, since the lookup is dereferenced unchecked.
    std::uint32_t carried() const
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

    // Matches a piece of a line, so the level and module prefix need not be spelled out by the
    // caller.
    bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldBliss, a_tiredness_at_the_threshold_is_drunk_away_once)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // The slice is saved before the drivers are synced and the bliss driver is started further
    // down. It sets no tiredness limit, so the test relies on 84 being enough under the settings
    // that then apply.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "bliss",
        nlohmann::json{{"enabled", true}, {"skipDuringHunt", false}});
    ASSERT_TRUE(saved) << saved.error();
    rozuz_ovezoz::stores::tiredness::refresh_tiredness(rozuz_ovezoz::engine::tiredness_ports(context), "test", 10s);
    const auto player = rozuz_ovezoz::proxy_state::snapshot_player_state(*context.proxy_state);
    // Stops here if the refresh brought no value, because a later timeout would not show whether
    // the reading or the driver had failed.
    ASSERT_TRUE(player.fatigue_known) << "the info page gives the tiredness";
    EXPECT_EQ(player.fatigue, 84);
    show_map();

    rozuz_ovezoz::settings::sync::sync_drivers(context);
    rozuz_ovezoz::plugins::init_bliss(context);
    // Polls for the notice for up to 15 seconds instead of sleeping a fixed time. It must be an
    // ASSERT: front() below has no meaning on an empty list.
    ASSERT_TRUE(test_support::wait_for([&] { return !harness.events_named("bliss:notice").empty(); }, 15s));
    const auto notices = harness.events_named("bliss:notice");
    EXPECT_EQ(notices.front().payload, nlohmann::json({{"kind", "drank"}, {"item", POTION}}));
    // 3 potions less the one drunk. Together with the tiredness of 0 this shows that the world
    // handled the drink, not just that a notice was sent.
    EXPECT_EQ(carried(), 2u);
    EXPECT_EQ(world.character(NICK)->tiredness, 0);
    EXPECT_TRUE(logged("bliss: drank «Зелье Блаженства»"));

    // Tired again at once: the cooldown lets no tick drink.
    world.edit([](gw::WorldState& state) { state.characters[0].tiredness = 90; });
    // The edit above changes only the world, so the proxy's state is set to 90 as well. With 84
    // already having caused a drink, a value of 90 cannot be the reason why none follows.
    rozuz_ovezoz::stores::player_state::set_fatigue(context.proxy_state->player_state, *context.sink, 90);
    // Something that must not happen cannot be polled for, so the test lets a fixed time pass and
    // then finds both the potion count and the number of notices unchanged.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(carried(), 2u);
    EXPECT_EQ(harness.events_named("bliss:notice").size(), 1u);
}

} // namespace

} // namespace world_bliss_test
