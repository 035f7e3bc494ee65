// Marks the mine settings still hold move into the mine tiles store of the
// character logged in on the game world double, once.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/mines/init/init_ports.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace world_mine_marks_test
{

namespace
{

using nlohmann::json;

// Pairs gtest's fixture with the world engine base, which supplies the `harness` the test drives.
// Its constructor takes the character's nick.
class WorldMineMarks
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldMineMarks()
        : WorldEngine({.nick = "Разведчик"})
    {}
};

TEST_F(WorldMineMarks, the_marks_of_the_settings_move_into_the_store_and_the_list_empties)
{
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    // Two marks in mine 1, level 2, that differ only in x. The store ends up with one tile,
    // "1:2:3:4" (mine, level, x, y), so the mark at x 30 gets no tile, yet the settings list
    // empties of both.
    const json marks = json::array({
        {{"mine_id", 1}, {"level", 2}, {"x", 3}, {"y", 4}, {"kind", "good"}},
        {{"mine_id", 1}, {"level", 2}, {"x", 30}, {"y", 4}, {"kind", "good"}},
    });
    const auto saved = rozuz_ovezoz::settings::save::mutate_slice(
        *context.settings_data,
        *context.player_settings,
        "mine",
        [&](rozuz_ovezoz::settings::SectionMap& plugins, std::string_view section) {
            rozuz_ovezoz::settings::save::merge_section_object(plugins, section, {{"marks", marks}});
        });
    ASSERT_TRUE(saved) << saved.error();

    // Runs after the player is activated and the marks are saved, since it reads them from the
    // player's settings.
    rozuz_ovezoz::plugins::mines::marks_migration::migrate_mine_marks(context);

    const auto key = rozuz_ovezoz::session::character_stores::current_puid(*context.proxy_state);
    ASSERT_TRUE(key);
    std::ifstream file(harness.box.path("data/mine-tiles/" + key->text() + ".json"));
    std::stringstream text;
    text << file.rdbuf();
    // Compares raw text, so key order and the lack of spaces count too, and no second tile can
    // slip in.
    EXPECT_EQ(text.str(), R"({"tiles":{"1:2:3:4":{"kind":"good"}}})");
    const auto events = harness.events_named("mine:tiles");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["tiles"]["1:2:3:4"]["kind"], "good");
    EXPECT_EQ(rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "mine", "marks"), json::array());

    // Nothing left to move: no second announcement.
    rozuz_ovezoz::plugins::mines::marks_migration::migrate_mine_marks(context);
    // The harness keeps events of earlier calls, so a count still at 1 means that the second run
    // announced nothing.
    EXPECT_EQ(harness.events_named("mine:tiles").size(), 1u);
}

} // namespace

} // namespace world_mine_marks_test
