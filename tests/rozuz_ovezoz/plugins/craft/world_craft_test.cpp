// The craft recorder end to end: the real engine's proxy on the world double,
// a hand craft in the workshop and an order at the dwarf shop.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "ruzad_ived/page/text.hpp"
#include "support/game_world/game_world.hpp"

namespace world_craft_test
{

namespace
{

namespace gw = test_support::game_world;
using nlohmann::json;
using namespace std::chrono_literals;

// Each test sends requests through the harness into a seeded world, then checks three things: the
// events that reached the sink, the messages queued for the craft driver, and the world's own
// stock or orders. The fixture switches autoRepeat on and holds the receiving end of the driver's
// channel itself, so messages stay queued until driver_messages drains them. A test that reads the
// queue after each request can tell which request caused which message. Both tests must fetch a
// page or list first, because the code it carries goes into the next request.
constexpr const char* NICK = "Мастер";

gw::Character craftsman()
{
    gw::Character character;
    character.nick = NICK;
    character.inventory = {
        {.uid = 501, .name = "Ель", .count = 5, .im = 4, .res_id = 12},
        {.uid = 502, .name = "Смола", .count = 2, .im = 4, .res_id = 15},
    };
    return character;
}

// The engine is a base class, so harness is ready when the driver member is initialised, and the
// receiver is taken before the constructor body registers the page callbacks.
class WorldCraft
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldCraft()
        : WorldEngine(craftsman())
    {
        world.edit([](gw::WorldState& state) {
            // The recipe's sources are the res_id values of the two inventory rows, so the
            // character holds everything it asks for.
            state.workshop.recipes = {{.recid = 77, .name = "Доска", .sources = {12, 15}, .seconds = 30}};
            state.dwarf_recipes = {{.id = 41, .name = "Кирка", .category = 3, .seconds = 60}};
            state.by_nick(NICK)->in_workshop = true;
        });
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "craft",
            json{{"autoCraftAll", false}, {"autoRepeat", true}, {"showInChat", true}});
        EXPECT_TRUE(saved) << saved.error();
        rozuz_ovezoz::plugins::inventory_init(context);
        rozuz_ovezoz::plugins::register_craft_page_callbacks(context);
        // Events from the set-up are dropped here, so the size checks in the tests count only what
        // the test's own requests caused.
        harness.sink->clear();
    }

    // What reached the craft driver's channel by now.
    std::vector<json> driver_messages()
    {
        std::vector<json> out;
        // try_recv does not wait, so this returns only what is already queued. Reading also
        // empties the queue: a second call sees only messages sent since the first.
        while (auto message = driver.try_recv())
        {
            out.push_back(std::move(*message));
        }
        return out;
    }

    std::vector<json> payloads(std::string_view name) const
    {
        std::vector<json> out;
        for (const auto& event : harness.events_named(name))
        {
            out.push_back(event.payload);
        }
        return out;
    }

    // The first link of the page that starts recipe `recid`.
    static std::string recipe_link(const std::string& page, std::uint64_t recid)
    {
        const std::string needle = "main.php?get_id=6&act=5&recid=" + std::to_string(recid);
        const auto at = page.find(needle);
        // A function that returns a value can't use ASSERT, so a missing link is only recorded
        // here, with the page as its message; the substr below then throws std::out_of_range and
        // ends the test.
        EXPECT_NE(at, std::string::npos) << page;
        return "/" + page.substr(at, page.find('"', at) - at);
    }

    rt::Receiver<json> driver =
        rozuz_ovezoz::tasks::channels::take_receiver(harness.context().craft->events, "taken by the test");
};

TEST_F(WorldCraft, a_hand_craft_in_the_workshop_is_captured_and_repeated_after_the_answer_page)
{
    common::log::ScopedCapture capture;
    const auto form = harness.get("/main.php");
    ASSERT_EQ(form.status, 200);
    ASSERT_TRUE(form.page && form.page->variant == ruzad_ived::page::PageKind::Variant::Craft);
    EXPECT_EQ(payloads("craft:room"), (std::vector<json>{4}));
    const auto stock = payloads("inventory:resources");
    ASSERT_FALSE(stock.empty());
    EXPECT_EQ(
        stock.back()["rows"],
        json::parse(R"([{"id":12,"name":"Ель","qty":5.0},{"id":15,"name":"Смола","qty":2.0}])"));
    // This also empties the queue, so the check after the recipe list can't mistake this page's
    // PageSeen for one of its own.
    EXPECT_EQ(driver_messages(), (std::vector<json>{"PageSeen"}));

    const std::string text = ruzad_ived::page::text::decode_cp1251(form.body);
    // 20 is the length of the searched text itself, which puts vcode_at on the first character of
    // the code; the code then runs to the next quote.
    const auto vcode_at = text.find("name=\"vcode\" value=\"") + 20;
    const std::string vcode = text.substr(vcode_at, text.find('"', vcode_at) - vcode_at);
    // The two amounts differ, 2 of resource 12 and 1 of resource 15, so a mix-up between the
    // sources would show in the recording.
    const auto list =
        harness.get("/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12=2&res_15=15&use_15=1&vcode=" + vcode);
    ASSERT_EQ(list.status, 200);
    EXPECT_TRUE(driver_messages().empty()) << "a recipe list wakes no driver";

    const auto answer = harness.get(recipe_link(ruzad_ived::page::text::decode_cp1251(list.body), 77));
    ASSERT_EQ(answer.status, 200);
    const auto recording = payloads("craft:recording");
    ASSERT_EQ(recording.size(), 1u);
    EXPECT_EQ(
        recording[0],
        json::parse(R"({"recorded":{"kind":"workshop","recid":77,"name":"Доска","source_res_ids":[12,15],)"
                    R"("source_amounts":[[12,2.0],[15,1.0]],"rtype":4},"selection":[[12,2.0],[15,1.0]]})"));
    EXPECT_TRUE(test_support::logged(capture, "INFO rozuz_ovezoz::plugins::craft: craft: captured «Доска» (recid 77)"));
    // The start went out after the answer page was read, then the page's wake-up.
    const auto sent = driver_messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["Repeat"]["recid"], 77);
    EXPECT_EQ(sent[1], json("PageSeen"));
    // The craft took what was put in of each source; the answer's form shows it.
    EXPECT_EQ(payloads("inventory:resources").back()["rows"][0]["qty"], 3.0);
    // The other source is checked in the world itself rather than on the page: 2 held less 1 put
    // in leaves 1.
    EXPECT_EQ(world.character(NICK)->inventory[1].count, 1u);
}

TEST_F(WorldCraft, a_dwarf_shop_order_is_captured_alike)
{
    const auto list = harness.get("/gameplay/ajax/quest_ajax.php?type=dwarfshop&action=getRecipes&categoryId=3");
    ASSERT_EQ(list.status, 200);
    const json reply = json::parse(ruzad_ived::page::text::decode_cp1251(list.body));
    const std::string code = reply["a"]["craft_41"];
    const auto order =
        harness.post("/gameplay/ajax/event.php", "type=dwarfshop&action=craft&recipeId=41&vcode=" + code);
    ASSERT_EQ(order.status, 200);
    // The order list is read inside edit, which hands the test the world's state. Equality with a
    // one-element list also rules out a second order.
    world.edit([](gw::WorldState& state) { EXPECT_EQ(state.dwarf_orders, (std::vector<std::uint64_t>{41})); });
    const auto recording = payloads("craft:recording");
    ASSERT_EQ(recording.size(), 1u);
    EXPECT_EQ(recording[0]["recorded"], json::parse(R"({"kind":"dwarf","category":3,"recipe_id":41,"name":"Кирка"})"));
    const auto sent = driver_messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["Repeat"]["recipe_id"], 41);
    // The recipe takes 60 seconds; a bound of 59 leaves room for one second to pass between the
    // order and this reading.
    EXPECT_GE(rozuz_ovezoz::plugins::craft::slots::dwarf_shop_cooldown(harness.context().craft->dwarf_shop), 59u);
}

} // namespace

} // namespace world_craft_test
