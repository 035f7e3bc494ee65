// Auto-hunt in the real engine against the game world double: switched on,
// the driver reads the worn items and puts the knife on from the bag; a
// fight whose log shows carves journals them as "butchered", and the map
// page after it posts the fight's "Разделка: …" line.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/hunt/journal.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/test_server.hpp"

namespace world_hunt_test
{

namespace
{

namespace gw = test_support::game_world;
namespace hj = rozuz_ovezoz::plugins::hunt::journal;
using namespace std::chrono_literals;

constexpr std::string_view NICK = "Охотник";
const std::string KNIFE = "Охотничий Нож";
const std::string HIDE = "Шкура волка";

// Fixture that runs the engine against the world double. The character starts with the knife in
// the bag, not worn, as its only item, so the test can tell that the driver put it on and can take
// the front item for the knife.
class WorldHunt
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldHunt()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory = {{.uid = 901, .name = KNIFE, .count = 1, .tab = 4, .fits = "Оружие"}},
          })
    {}

    // Runs while the engine base is still alive, so the journal can still be reached through its
    // context. It also runs when an ASSERT has ended the test early; the result is dropped because
    // a destructor cannot hand it back.
    ~WorldHunt() override
    {
        (void)clear();
    }

    std::expected<void, std::string> clear()
    {
        return hj::clear_hunt_journal(hj::hunt_journal(), rozuz_ovezoz::engine::record_ports(harness.context()));
    }

    // True when some captured line contains the text; a prefix such as "Разделка:" is therefore
    // enough to prove that no summary was posted.
    bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // The order matters: the player is activated first, then the journal is emptied and the
    // settings stored, and only then is the plugin set up and the drivers synced. By the sync,
    // "autoHunt" and the knife list are already in place.
    void switch_on()
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        ASSERT_TRUE(clear());
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "hunt",
            nlohmann::json{{"autoHunt", true}, {"autoEquipKnife", true}, {"knives", {KNIFE}}});
        ASSERT_TRUE(saved) << saved.error();
        rozuz_ovezoz::plugins::hunt_init(context);
        rozuz_ovezoz::settings::sync::sync_drivers(context);
    }

    // The status the driver publishes for the battle automation; "off" while none.
    std::string status()
    {
        // Works on its own copy of the published value. A value without a "status" key gives an
        // empty string, which stays distinct from "off".
        const auto published = *rozuz_ovezoz::locks::lock_named(harness.context().hunt->state, "test");
        return published ? published->value("status", "") : "off";
    }

    // A failed read marks the test as failed and gives an empty list, so callers that poll or
    // count go on without touching a missing result.
    std::vector<nlohmann::ordered_json> journal()
    {
        auto read =
            hj::read_hunt_journal(hj::hunt_journal(), rozuz_ovezoz::engine::record_ports(harness.context()), 100);
        EXPECT_TRUE(read) << (read ? "" : read.error());
        return read ? std::vector<nlohmann::ordered_json>(read->begin(), read->end())
                    : std::vector<nlohmann::ordered_json>{};
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldHunt, the_knife_goes_on_and_a_fight_with_carves_is_journalled_and_summed_up)
{
    switch_on();
    // Equipping happens in the background after the sync, so the test polls for up to 30 seconds
    // before it looks at the character.
    ASSERT_TRUE(test_support::wait_for([&] { return status() == "ready"; }, 30s)) << status();
    const auto worn = world.character(NICK);
    ASSERT_TRUE(worn);
    ASSERT_EQ(worn->inventory.front().worn_slot, "Оружие");
    EXPECT_TRUE(logged("chat: client line: Надет разделочный нож: " + KNIFE));

    // Both carves have the same id and name on purpose: they must stay two carves and not be
    // merged as duplicates.
    world.edit([&](gw::WorldState& state) {
        gw::battle::start_fight(
            state,
            NICK,
            {.fight_id = "88001",
             .stage = gw::battle::Stage::Finished,
             .carved = {{.id = 55, .name = HIDE}, {.id = 55, .name = HIDE}}});
    });
    // The battle page twice, as a reload shows it: the carves count once.
    (void)harness.get("/main.php");
    (void)harness.get("/main.php");
    // Two page loads with two carves each would give four entries if the reload counted again. The
    // wait ends as soon as two are there; the count after the map page catches an entry added
    // later.
    ASSERT_TRUE(test_support::wait_for(
        [&] {
            const auto entries = journal();
            return std::ranges::count_if(entries, [](const auto& e) { return e["kind"] == "butchered"; }) == 2;
        },
        10s));
    const auto entries = journal();
    const auto butchered = std::ranges::find_if(entries, [](const auto& e) { return e["kind"] == "butchered"; });
    ASSERT_NE(butchered, entries.end());
    EXPECT_EQ((*butchered)["item"], HIDE);
    EXPECT_EQ((*butchered)["item_id"], 55);
    // Equal hides are not folded into one entry with quantity 2; each carve has its own entry.
    EXPECT_EQ((*butchered)["qty"], 1);
    EXPECT_EQ((*butchered)["time"], "12:06");
    // The summary must not appear while the fight is still open.
    EXPECT_FALSE(logged("Разделка:"));

    // The fight closes and the character is back on the map.
    world.edit([&](gw::WorldState& state) {
        // Ending the fight is not enough by itself: the inventory flag is cleared too, so that the
        // next load of the main page shows the map.
        gw::battle::end_fight(state, NICK);
        state.by_nick(NICK)->in_inventory = false;
    });
    const auto after = harness.get("/main.php");
    // Checked before the wait below, since the summary belongs to the map page. A printed -1 means
    // the answer had no parsed page.
    ASSERT_TRUE(after.page && after.page->variant == ruzad_ived::page::PageKind::Variant::Map)
        << after.status << " " << (after.page ? static_cast<int>(after.page->variant) : -1);
    ASSERT_TRUE(
        test_support::wait_for([&] { return logged("chat: client line: Разделка: «Шкура волка» ? +0.2"); }, 10s));
    EXPECT_EQ(std::ranges::count_if(journal(), [](const auto& e) { return e["kind"] == "butchered"; }), 2);

    const auto totals =
        hj::read_hunt_totals_cached(hj::hunt_journal(), rozuz_ovezoz::engine::record_ports(harness.context()));
    ASSERT_TRUE(totals);
    // The totals count both carves but the knife once. A missing knife name makes at() throw,
    // which fails the test too.
    EXPECT_EQ(totals->butchered, 2u);
    EXPECT_EQ(totals->knives.at(KNIFE), 1u);
}

} // namespace

} // namespace world_hunt_test
