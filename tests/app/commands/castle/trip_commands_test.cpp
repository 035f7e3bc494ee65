// The castle trip command through the dispatcher over a real engine: its
// options' types, and the trip's refusals passed on unchanged.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace castle_trip_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace store = rozuz_ovezoz::settings;

class CastleTripCommand : public EngineFixture
{
protected:
    // Makes "p1" the active player with `clan_castle` as the one plugin section. The whole state
    // is replaced in memory, so a second call in a test drops what the first one set. The lock is
    // a temporary that ends with the assignment, so it is free again before a command runs.
    void activate(const json& castle)
    {
        auto checked = rozuz_ovezoz::records::character_key::character_key("p1");
        ASSERT_TRUE(checked);
        store::SettingsRoot root;
        root.plugins = json{{"clan_castle", castle}}.get<store::SectionMap>();
        *store::lock_player_settings(*context().player_settings) = store::ActivePlayer{
            .puid = *checked,
            .path = store::player_settings_path(context().player_settings->players, *checked),
            .root = std::move(root),
            .read_failed = false,
        };
    }
};

TEST_F(CastleTripCommand, options_of_the_wrong_type_are_argument_errors)
{
    activate({{"castleTile", "9-303"}});
    // The error names the nested key, `opts.tile`, not just the argument.
    EXPECT_EQ(
        call("go_to_castle", {{"opts", {{"tile", 5}}}}),
        "error: invalid args `opts.tile` for command `go_to_castle`: expected a string");
    EXPECT_EQ(
        call("go_to_castle", {{"opts", {{"autoBuff", "yes"}}}}),
        "error: invalid args `opts.autoBuff` for command `go_to_castle`: expected a boolean");
    EXPECT_EQ(
        call("go_to_castle", {{"opts", json::array()}}),
        "error: invalid args `opts` for command `go_to_castle`: expected an object");
}

TEST_F(CastleTripCommand, the_options_override_the_saved_settings_and_refusals_pass_unchanged)
{
    activate({{"castleTile", "9-303"}, {"castleAutoBuff", false}});
    // A given tile replaces the saved one, even when blank.
    EXPECT_EQ(call("go_to_castle", {{"opts", {{"tile", "  "}}}}), "error: укажите клетку замка в панели");
    // The saved switch is off and the saved tile is usable, so this refusal about the missing
    // effect set shows that the option turned the purchase on.
    EXPECT_EQ(
        call("go_to_castle", {{"opts", {{"autoBuff", true}}}}),
        "error: сначала сохраните набор эффектов Башни магов в замке");
    activate({{"castleTile", ""}});
    // A null tile is no type error, unlike the 5 in the test above; the trip is refused for want
    // of a tile.
    EXPECT_EQ(call("go_to_castle", {{"opts", {{"tile", nullptr}}}}), "error: укажите клетку замка в панели");
    // A return switch of the wrong type reads as off: its tile is not looked at.
    activate({{"castleTile", ""}, {"back", {{"enabled", "yes"}, {"tile", "0-0"}}}});
    EXPECT_EQ(call("go_to_castle", {{"opts", json::object()}}), "error: укажите клетку замка в панели");
    // With the switch properly on, the return tile is checked before the castle tile: the castle
    // tile is just as empty as in the case before, yet the error is about «0-0».
    activate({{"castleTile", ""}, {"back", {{"enabled", true}, {"tile", "0-0"}}}});
    EXPECT_EQ(call("go_to_castle", {{"opts", json::object()}}), "error: клетка возврата «0-0» не найдена на карте");
}

} // namespace

} // namespace castle_trip_commands_test
