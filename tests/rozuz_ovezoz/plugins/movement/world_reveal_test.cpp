// Auto-reveal of the real engine against the game world double: the chat
// driver's user lists reach the movement driver, which uses one reveal
// scroll when more invisible players stand on the character's cell than it
// last saw there, and ignores the lists of other pages.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_reveal_test
{

namespace
{

namespace gw = test_support::game_world;
namespace chat = rozuz_ovezoz::plugins::chat;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Следопыт";
const std::string SCROLL = "Свиток Обнаружения";
constexpr gw::Cell CELL{80, 50};

class WorldReveal
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldReveal()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = CELL,
              .inventory = {{.uid = 812, .name = SCROLL, .count = 5, .tab = 28, .w28 = 28}},
          })
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "movement",
            nlohmann::json{{"autoReveal", true}});
        EXPECT_TRUE(saved) << saved.error();
        invisible_here(0);
        rozuz_ovezoz::plugins::movement_init(context);
        rozuz_ovezoz::plugins::chat_init(context);
        // The web view shows the map: the page hook records it, and the
        // driver asks for the location's user list.
        EXPECT_EQ(harness.get("/main.php").status, 200);
        EXPECT_TRUE(test_support::wait_for([&] { return user_lists() >= 1; }, 15s));
    }

    void invisible_here(std::uint32_t count)
    {
        world.edit([count](gw::WorldState& state) { state.userlist_invisible_at = {{CELL, count}}; });
    }

    // The chat driver reads the user list again; waits until it was told.
    void roster_with(std::uint32_t count)
    {
        invisible_here(count);
        const std::size_t before = user_lists();
        ASSERT_TRUE(
            harness.context().chat->commands.sender.sender.send(chat::ChatCommand{chat::command::Refresh{false}}));
        ASSERT_TRUE(test_support::wait_for([&] { return user_lists() > before; }, 15s));
    }

    [[nodiscard]] std::size_t user_lists() const
    {
        return harness.events_named("chat:userlist").size();
    }

    [[nodiscard]] std::uint32_t scrolls() const
    {
        const auto character = world.character(NICK);
        for (const auto& item : character->inventory)
        {
            if (item.name == SCROLL)
            {
                return item.count;
            }
        }
        return 0;
    }

    [[nodiscard]] bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldReveal, more_invisible_players_on_the_cell_use_one_scroll_fewer_none_and_off_the_map_the_list_is_ignored)
{
    EXPECT_EQ(scrolls(), 5u) << "none invisible on the first list";

    roster_with(2);
    ASSERT_TRUE(test_support::wait_for([&] { return scrolls() == 4u; }, 15s));
    EXPECT_TRUE(test_support::wait_for(
        [&] { return logged("chat: client line: Авто-обнаружение: применён Свиток Обнаружения."); },
        10s));

    roster_with(1);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(scrolls(), 4u) << "fewer than before asks none";

    // The player opens the inventory (the scroll's use may have left the
    // frame in it already).
    if (!world.character(NICK)->in_inventory)
    {
        EXPECT_EQ(harness.get("/main.php").status, 200);
        const auto codes = world.character(NICK)->codes;
        ASSERT_TRUE(codes.contains("inv"));
        EXPECT_EQ(harness.get("/main.php?get_id=56&act=10&go=inv&vcode=" + codes.at("inv")).status, 200);
    }
    else
    {
        EXPECT_EQ(harness.get("/main.php").status, 200);
    }
    ASSERT_TRUE(world.character(NICK)->in_inventory);
    roster_with(2);
    EXPECT_TRUE(test_support::wait_for(
        [&] {
            return logged(
                "DEBUG rozuz_ovezoz::plugins::movement: auto-reveal: roster (invisible=2) ignored — page=inventory");
        },
        10s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(scrolls(), 4u);
}

} // namespace

} // namespace world_reveal_test
