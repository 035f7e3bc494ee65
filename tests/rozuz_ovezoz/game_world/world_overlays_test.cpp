// The page overlays on the double's pages, through the real engine's proxy:
// the inventory carries its overlay after the libraries it needs, as the
// texts the build embedded; and the equipment set names an inventory page
// leaves in the timers' settings.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/overlays.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "support/game_world/game_world.hpp"

namespace world_overlays_test
{

namespace
{

namespace injected = rozuz_ovezoz::proxy::injected;
using common::cp1251::decode;

// Checks the text of pages fetched through the harness, decoded from cp1251 to UTF-8 so that the
// Russian literals here can match it. Both tests take the same path: the map page gives the code
// for the inventory button, and a second request spends that code. State they need, such as the
// equipment sets, has to be in the world before that walk begins, because the checks look at what
// the inventory request alone brought about.
class WorldOverlays
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldOverlays()
        : WorldEngine({
              .nick = "Кладовщик",
              .cell = {80, 50},
              .inventory =
                  {
                      {.uid = 901, .name = "Кольчуга"},
                      {.uid = 902, .name = "Кольчуга"},
                      {.uid = 903, .name = "Кольчуга"},
                  },
          })
    {}

    // The inventory as the web view gets it, entered by the map's button.
    std::string inventory_page()
    {
        const auto map = harness.get("/main.php");
        // Kept in a named variable because the match results hold iterators into this string and
        // are read again when the second address is built.
        const std::string text = decode(map.body);
        std::smatch found;
        // The capture is the third string of the "inv" entry, its code. EXPECT is used since an
        // ASSERT cannot return from a function that yields a value.
        EXPECT_TRUE(std::regex_search(text, found, std::regex(R"re(\["inv",\s*"[^"]*",\s*"([^"]+)"\])re")));
        if (found.empty())
        {
            // An empty page makes the find() assertion that each test starts with fail, so neither
            // goes on without an inventory.
            return {};
        }
        const auto page = harness.get("/main.php?get_id=56&act=10&go=inv&vcode=" + found[1].str());
        EXPECT_EQ(page.status, 200);
        return decode(page.body);
    }
};

TEST_F(WorldOverlays, the_proxied_inventory_carries_its_overlay_after_the_libraries_as_embedded)
{
    const std::string page = inventory_page();
    ASSERT_NE(page.find("Кольчуга"), std::string::npos);
    const auto overlay = rozuz_ovezoz::proxy::overlays::embedded_script("inventory_overlay.js");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(*overlay, injected::INVENTORY_OVERLAY_JS);
    const std::size_t core = page.find(std::string(injected::OVERLAY_CORE_JS));
    const std::size_t expiry = page.find(std::string(injected::OVERLAY_EXPIRY_JS));
    const std::size_t own = page.find(std::string(*overlay));
    ASSERT_NE(core, std::string::npos);
    ASSERT_NE(expiry, std::string::npos);
    ASSERT_NE(own, std::string::npos);
    // Position in the page is execution order for inline scripts: expiry comes first, then core,
    // then the overlay itself.
    EXPECT_LT(expiry, core);
    EXPECT_LT(core, own);
    EXPECT_NE(page.find("window.__kdInvOpts={"), std::string::npos);
    EXPECT_EQ(page.find("not found"), std::string::npos);
}

TEST_F(WorldOverlays, the_inventory_page_leaves_its_equipment_set_names_for_the_timers)
{
    world.edit([](test_support::game_world::WorldState& state) {
        state.characters[0].complects = {{.uid = 501, .name = "Бой"}, {.uid = 502, .name = "Шахта"}};
    });
    auto& context = harness.context();
    rozuz_ovezoz::settings::activation::activate_player(context);
    rozuz_ovezoz::plugins::init_timers_plugin(context);
    harness.sink->clear();

    // This request is what makes the engine read the names; nothing waits afterwards, so they have
    // to be stored by the time the reply is back.
    ASSERT_NE(inventory_page().find("Бой"), std::string::npos);

    const auto names =
        rozuz_ovezoz::settings::read_player_setting(*context.player_settings, "timers", "lastSeenComplects");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, nlohmann::json::parse(R"(["Бой", "Шахта"])"));
    // The sink was cleared after activation and plugin start, so the count covers the page alone:
    // two names, saved with one event.
    EXPECT_EQ(harness.events_named("settings:updated").size(), 1u);
}

} // namespace

} // namespace world_overlays_test
