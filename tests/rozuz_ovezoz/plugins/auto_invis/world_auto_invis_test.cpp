// The auto-invisibility driver of the real engine against the game world
// double: the player list shows the character visible, the scroll first in
// the list is not carried, so the potion is used in the same step; the
// double hides the character and the chat hears of it.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_auto_invis_test
{

namespace
{

using namespace std::chrono_literals;

constexpr std::string_view NICK = "Тень";
const std::string POTION = "Зелье Невидимости";

// Wall-clock milliseconds, so that the lists sent by roster() carry times that move on while the
// test runs.
std::uint64_t wall_ms()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

class WorldAutoInvis
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // Two potions and no scroll: one use leaves 1, and a second, unwanted use would show as 0.
    WorldAutoInvis()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory = {{.uid = 931, .name = POTION, .count = 2, .tab = 27, .durability = 1, .magicreform = true}},
          })
    {}

    // Reads the stack from the world double, not from the engine, and gives 0 once no potion is
    // left. The character has to exist.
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

    // Counts matching lines, so text found twice in one line counts once.
    std::size_t logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    // Puts a status straight on the driver's channel, with no chat involved; 0 is visible, 1
    // hidden and 2 tells neither.
    void roster(std::uint8_t state)
    {
        rozuz_ovezoz::events::event_sender::send_event(
            harness.context().auto_invis->sender,
            "chat roster",
            nlohmann::json{{"RosterStatus", {{"observed_at_ms", wall_ms()}, {"state", state}}}});
    }

    // A base class is built before members, so lines logged while the world engine starts are not
    // captured.
    common::log::ScopedCapture capture;
};

TEST_F(WorldAutoInvis, a_visible_character_uses_the_carried_item_and_turns_invisible)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // Only enabled is saved, so the items and their order come from the defaults; the test relies
    // on the scroll standing before the potion there.
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *context.settings_data,
        *context.player_settings,
        "auto_invis",
        nlohmann::json{{"enabled", true}});
    ASSERT_TRUE(saved) << saved.error();
    show_map();
    rozuz_ovezoz::settings::sync::sync_drivers(context);
    rozuz_ovezoz::plugins::init_auto_invis(context);

    roster(0);
    const std::string used = "Авто-невидимость: использован «Зелье Невидимости» — вы невидимы.";
    ASSERT_TRUE(test_support::wait_for([&] { return logged(used) == 1; }, 20s));
    EXPECT_EQ(logged("auto-invis: using «Свиток Искажающего Тумана»"), 1u) << "the first in the list, not carried";
    EXPECT_EQ(logged("auto-invis: using «Зелье Невидимости»"), 1u);
    EXPECT_EQ(logged("Авто-невидимость: в инвентаре нет"), 0u);
    EXPECT_TRUE(world.character(NICK)->invisible);
    EXPECT_EQ(carried(), 1u);

    // The newer list shows the character hidden: nothing more is used.
    std::this_thread::sleep_for(20ms);
    // The pause above gives this list a later time than the use, as an older one would be passed
    // over.
    roster(1);
    roster(2);
    // A second use would need time to show, so the check waits before it reads the count.
    std::this_thread::sleep_for(1s);
    drain();
    EXPECT_EQ(carried(), 1u);
    EXPECT_EQ(logged(used), 1u);
}

} // namespace

} // namespace world_auto_invis_test
