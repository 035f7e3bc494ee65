// The clan treasury commands end to end: the real engine logged in to the
// game world double, its action queue and deferred queue running, and the
// commands through the real dispatcher. A saved set leaves the treasury and
// its equipment set goes on; a donation puts items back.

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/world_dispatch.hpp"
#include "support/game_world/game_world.hpp"

namespace world_treasury_commands_test
{

namespace
{

namespace gw = test_support::game_world;
using nlohmann::json;

constexpr std::string_view NICK = "Казначей";

class WorldTreasuryCommands : public world_dispatch::WorldDispatch
{
protected:
    WorldTreasuryCommands()
        : WorldDispatch({.nick = std::string(NICK), .cell = {80, 50}})
    {
        start_dispatcher();
    }

    std::uint32_t carried(const std::string& name) const
    {
        std::uint32_t total = 0;
        const auto character = world.character(NICK);
        for (const gw::Item& item : character->inventory)
        {
            total += item.name == name ? item.count : 0;
        }
        return total;
    }
};

TEST_F(WorldTreasuryCommands, a_saved_set_leaves_the_treasury_and_its_complect_goes_on)
{
    world.edit([](gw::WorldState& state) {
        state.treasury = {
            {.uid = 901, .name = "Кольцо", .count = 1},
            {.uid = 902, .name = "Меч", .count = 1},
            {.uid = 905, .name = "Посох", .count = 1}};
        state.by_nick(NICK)->complects = {{.uid = 501, .name = "Боевой"}};
    });
    const std::string got = call(
        "apply_treasury_set",
        {{"items", json::parse(R"([[901, "Кольцо"], {"uid": 902, "name": "Меч", "suffix": null}])")},
         {"complect", " Боевой "}});
    EXPECT_EQ(got, R"(ok: {"taken":[901,902],"skipped":[],"reached":true,"complect":{"status":"equipped"}})");
    EXPECT_EQ(carried("Кольцо"), 1u);
    EXPECT_EQ(carried("Меч"), 1u);
    EXPECT_EQ(world.character(NICK)->worn_complect, "Боевой");
    world.edit([](gw::WorldState& state) {
        ASSERT_EQ(state.treasury.size(), 1u) << "only what the set names leaves";
        EXPECT_EQ(state.treasury[0].uid, 905u);
    });
}

TEST_F(WorldTreasuryCommands, a_donation_puts_the_items_into_the_treasury)
{
    world.edit(
        [](gw::WorldState& state) { state.by_nick(NICK)->inventory = {{.uid = 910, .name = "Щит", .count = 1}}; });
    EXPECT_EQ(
        call("donate_treasury_items", {{"items", json::parse(R"([[910, "Щит"]])")}}),
        R"(ok: {"taken":[910],"skipped":[],"reached":true})");
    EXPECT_EQ(carried("Щит"), 0u);
    world.edit([](gw::WorldState& state) { EXPECT_EQ(state.treasury.size(), 1u); });
}

} // namespace

} // namespace world_treasury_commands_test
