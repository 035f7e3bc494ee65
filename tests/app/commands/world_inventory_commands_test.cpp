// The resource commands end to end: the real engine logged in to the game
// world double, its action queue running, the commands through the real
// dispatcher; the double's five resource tabs are what the scan counts.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/world_dispatch.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "support/game_world/game_world.hpp"

namespace world_inventory_commands_test
{

namespace
{

namespace gw = test_support::game_world;
using nlohmann::json;

gw::Character gatherer()
{
    gw::Character character;
    character.nick = "Собиратель";
    character.inventory = {
        {.uid = 701, .name = "Моховик", .count = 3, .im = 1, .res_id = 86},
        {.uid = 702, .name = "Ель", .count = 8, .im = 4, .res_id = 12},
        {.uid = 703, .name = "Камень", .count = 1, .im = 3, .res_id = 30},
        // Worn or empty stacks are no resources of the tabs.
        {.uid = 704, .name = "Смола", .count = 0, .im = 4, .res_id = 15},
    };
    return character;
}

class WorldInventoryCommands : public world_dispatch::WorldDispatch
{
protected:
    WorldInventoryCommands()
        : WorldDispatch(gatherer())
    {
        start_dispatcher();
        harness.sink->clear();
    }
};

TEST_F(WorldInventoryCommands, a_scan_counts_the_five_tabs_answers_the_stock_and_announces_it)
{
    EXPECT_EQ(call("get_inventory_resources"), R"(ok: {"rows":[],"scanned_at":null,"observed_at":0})");

    const auto answer = call("scan_inventory_resources");
    ASSERT_TRUE(answer.starts_with("ok: ")) << answer;
    const json stock = json::parse(answer.substr(4));
    EXPECT_EQ(
        stock["rows"],
        json::parse(R"([{"id":12,"name":"Ель","qty":8.0},{"id":30,"name":"Камень","qty":1.0},)"
                    R"({"id":86,"name":"Моховик","qty":3.0}])"))
        << "in ascending id order";
    ASSERT_TRUE(stock["scanned_at"].is_number_unsigned());
    EXPECT_EQ(stock["observed_at"], stock["scanned_at"]);

    // Each of the five tabs was asked for, in the scan's order (the way
    // between two tabs passes the inventory's start view, "im=0").
    std::vector<std::string> tabs;
    for (const auto& query : queries())
    {
        if (const auto at = query.find("im="); at != std::string::npos && query.substr(at, 4) != "im=0")
        {
            tabs.push_back(query.substr(at, 4));
        }
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"im=1", "im=2", "im=3", "im=4", "im=5"}));

    const auto events = harness.events_named("inventory:resources");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload, stock);
    EXPECT_EQ(call("get_inventory_resources"), answer) << "the reader answers what the scan stored";
    EXPECT_FALSE(harness.context().inventory->scan_permit.taken()) << "the permit is given back";
}

TEST_F(WorldInventoryCommands, a_second_scan_while_one_holds_the_permit_is_refused_without_a_request)
{
    auto& record = *harness.context().inventory;
    ASSERT_TRUE(record.scan_permit.try_take());
    EXPECT_EQ(call("scan_inventory_resources"), "error: Ресурсы уже пересчитываются.");
    EXPECT_TRUE(queries().empty());
    EXPECT_TRUE(record.scan_permit.taken()) << "the refusal leaves the holder's permit";
    record.scan_permit.release();

    // Once the first is done the next goes through.
    EXPECT_TRUE(call("scan_inventory_resources").starts_with("ok: {\"rows\":[{\"id\":12"));
}

} // namespace

} // namespace world_inventory_commands_test
