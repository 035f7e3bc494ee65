// The loadout driver of the real engine against the game world double: the
// feature switched on reads the belt and pocket from the player information,
// fills the belt from the map and says so in the chat; with no belt worn it
// switches itself off, saved so, and says so once.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_loadout_test
{

namespace
{

namespace gw = test_support::game_world;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Запасливый";
const std::string HEALING = "Зелье Лечения";
const std::string MANA = "Зелье Маны";

class WorldLoadout
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldLoadout()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory =
                  {
                      {.uid = 711, .name = HEALING, .count = 3, .tab = 27},
                      {.uid = 712, .name = MANA, .count = 2, .tab = 27},
                  },
          })
    {}

    std::size_t logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    // The feature on with both potions and no scroll.
    void save_on()
    {
        auto& context = harness.context();
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "loadout",
            nlohmann::json{
                {"enabled", true},
                {"potions", {{{"name", HEALING}, {"count", 1}}, {{"name", MANA}, {"count", 1}}}},
                {"scroll", {{"enabled", false}}}});
        ASSERT_TRUE(saved) << saved.error();
    }

    void switch_on()
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        save_on();
        show_map();
        rozuz_ovezoz::plugins::loadout_init(context);
        rozuz_ovezoz::settings::sync::sync_drivers(context);
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldLoadout, the_belt_is_filled_from_the_map_and_the_chat_hears_of_it)
{
    switch_on();
    const std::string line = "Боевой набор пополнен: «Зелье Лечения», «Зелье Маны».";
    ASSERT_TRUE(test_support::wait_for([&] { return logged(line) == 1; }, 30s));
    EXPECT_EQ(world.character(NICK)->belt, (std::array<std::string, 3>{HEALING, MANA, ""}));
    EXPECT_TRUE(std::ranges::any_of(world.requests(), [](const auto& request) {
        return request.query.find("slots=1") != std::string::npos;
    })) << "the slots were read from the player information";

    // The belt holds what the settings ask: no second fill.
    std::this_thread::sleep_for(1s);
    drain();
    EXPECT_EQ(logged("Боевой набор пополнен"), 1u);
}

TEST_F(WorldLoadout, an_inventory_page_an_action_fetched_tells_the_driver_of_an_emptied_belt_cell)
{
    switch_on();
    const std::string first = "Боевой набор пополнен: «Зелье Лечения», «Зелье Маны».";
    ASSERT_TRUE(test_support::wait_for([&] { return logged(first) == 1; }, 30s));
    drain();
    // The healing potion is drunk: only the next inventory page shows it,
    // here one that an action opens, long before the driver's own look.
    world.edit([](gw::WorldState& state) { state.characters[0].belt[0].clear(); });
    const auto weight = run<rozuz_ovezoz::plugins::inventory::kinds::WeightReply>(
        [](auto reply) { return rozuz_ovezoz::plugins::inventory::kinds::RefreshWeight{std::move(reply)}; });
    EXPECT_TRUE(std::holds_alternative<rozuz_ovezoz::plugins::inventory::kinds::InventoryMass>(weight));
    EXPECT_TRUE(test_support::wait_for([&] { return logged("Боевой набор пополнен: «Зелье Лечения».") == 1; }, 20s));
    EXPECT_EQ(world.character(NICK)->belt, (std::array<std::string, 3>{HEALING, MANA, ""}));
}

TEST_F(WorldLoadout, no_belt_switches_the_feature_off_once)
{
    world.edit([](gw::WorldState& state) { state.characters[0].belt_worn = false; });
    switch_on();
    const std::string line = "Авто-набор остановлен: не надет пояс — некуда класть зелья.";
    ASSERT_TRUE(test_support::wait_for([&] { return logged(line) == 1; }, 30s));
    auto& context = harness.context();
    const auto effective =
        rozuz_ovezoz::settings::effective_plugin_settings(*context.settings_data, *context.player_settings);
    ASSERT_TRUE(effective.plugins.contains("loadout"));
    EXPECT_EQ(effective.plugins.at("loadout").value("enabled", true), false);

    show_map();
    std::this_thread::sleep_for(1s);
    drain();
    EXPECT_EQ(logged(line), 1u);
    EXPECT_TRUE(world.character(NICK)->belt == (std::array<std::string, 3>{}));

    // Switched on again by the user with the very same settings, it looks
    // again and stops again.
    save_on();
    rozuz_ovezoz::settings::sync::sync_drivers(context);
    EXPECT_TRUE(test_support::wait_for([&] { return logged(line) == 2; }, 30s));
}

} // namespace

} // namespace world_loadout_test
