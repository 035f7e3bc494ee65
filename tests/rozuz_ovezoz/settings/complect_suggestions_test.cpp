// The equipment set names an inventory page leaves in the timers' section,
// over a settings folder in a sandbox with the driver push counted; no engine.
#include "rozuz_ovezoz/settings/complect_suggestions.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"
#include "support/fixtures.hpp"

namespace complect_suggestions_test
{

namespace
{

namespace cs = rozuz_ovezoz::settings::complect_suggestions;
using nlohmann::json;

constexpr const char* SETTINGS_FILE = "players/4242/settings.json";

struct Suggestions : ::testing::Test
{
    // Declared before the two pointers, which take addresses inside it: members are built in this
    // order and destroyed in reverse.
    test_support::Stores stores;
    // The ports hold the fixture's stores without owning them.
    std::shared_ptr<rozuz_ovezoz::settings::GlobalSettings> global{std::shared_ptr<void>(), &stores.global};
    std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings> player{std::shared_ptr<void>(), &stores.player};
    int pushes = 0;

    // Built anew for each call but counting into the same pushes, so a second call in a test adds
    // to the first. The null publish_lock does not stop a publish, as the first test shows.
    rozuz_ovezoz::settings::activation::PublishPorts ports()
    {
        return {
            .sync_drivers = [this] { ++pushes; },
            .publish_lock = nullptr,
            .sink = stores.sink,
            .global = global,
            .player = player,
        };
    }
};

// Wraps the calls in a body with the gameplay/invent/ path and encodes it as windows-1251; the
// tests expect the names back as UTF-8 in the saved JSON.
std::string inventory_page(const std::string& calls)
{
    return common::cp1251::encode("<html>gameplay/invent/ " + calls + "</html>");
}

TEST_F(Suggestions, the_sets_of_an_inventory_page_are_saved_in_page_order_and_published)
{
    // Activation fills memory only: tests below rely on no settings file existing until a save
    // writes one.
    stores.activate("4242", {{"timers", {{"timers", json::array()}}}});
    cs::store_complect_suggestions(ports(), test_support::load_fixture("page/inventory/wearables.html"));

    const json saved = stores.file_json(SETTINGS_FILE)["plugins"]["timers"];
    EXPECT_EQ(saved["lastSeenComplects"], json::parse(R"(["Бой", "  Шахта "])"));
    EXPECT_EQ(saved["timers"], json::array()) << "the section's other keys stay";
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(stores.sink->payloads("settings:updated").size(), 1u);

    // With the file gone, a second save would show as a new file. None appears, so the new list is
    // compared with the settings in memory, not with the disk.
    std::filesystem::remove(stores.box.path(SETTINGS_FILE));
    cs::store_complect_suggestions(ports(), test_support::load_fixture("page/inventory/wearables.html"));
    EXPECT_FALSE(std::filesystem::exists(stores.box.path(SETTINGS_FILE))) << "the same list again writes nothing";
    EXPECT_EQ(pushes, 1);

    cs::store_complect_suggestions(
        ports(),
        inventory_page(R"(compl_view("  Шахта ","502","cv2") compl_view("Бой","501","cv1"))"));
    EXPECT_EQ(
        stores.file_json(SETTINGS_FILE)["plugins"]["timers"]["lastSeenComplects"],
        json::parse(R"(["  Шахта ", "Бой"])"))
        << "another order is another list";
    EXPECT_EQ(pushes, 2);
}

TEST_F(Suggestions, a_page_without_sets_changes_nothing)
{
    // In turn: a cut-off call, a page without a call, a call outside an inventory page, and a call
    // with two arguments where the accepted ones have three.
    const std::string bodies[] = {
        "compl_view(\"",
        inventory_page("no sets here"),
        common::cp1251::encode("<html>compl_view(\"Бой\",\"501\",\"cv1\") not an inventory page</html>"),
        inventory_page("compl_view(\"Бой\",\"501\")"),
    };
    // A list is already stored, so a page that yields no names must leave it alone instead of
    // replacing it with an empty one.
    stores.activate("4242", {{"timers", {{"lastSeenComplects", json::array({"Бой"})}}}});
    for (const std::string& body : bodies)
    {
        SCOPED_TRACE(body);
        cs::store_complect_suggestions(ports(), body);
        EXPECT_FALSE(std::filesystem::exists(stores.box.path(SETTINGS_FILE)));
        EXPECT_EQ(pushes, 0);
        EXPECT_EQ(stores.player_plugins()["timers"]["lastSeenComplects"], json::array({"Бой"}));
    }
}

TEST_F(Suggestions, a_non_object_section_becomes_an_object_holding_the_list)
{
    // A number cannot take a key, so the 5 gives way to an object and nothing of it remains beside
    // the list.
    stores.activate("4242", {{"timers", 5}});
    cs::store_complect_suggestions(ports(), inventory_page(R"(compl_view("Boy","1","c"))"));
    EXPECT_EQ(stores.file_json(SETTINGS_FILE)["plugins"]["timers"], json::parse(R"({"lastSeenComplects": ["Boy"]})"));
}

TEST_F(Suggestions, with_no_active_character_nothing_is_saved_or_published)
{
    // No activate call comes before this, so there is no character whose file could take the list.
    cs::store_complect_suggestions(ports(), inventory_page(R"(compl_view("Boy","1","c"))"));
    EXPECT_FALSE(std::filesystem::exists(stores.box.path(SETTINGS_FILE)));
    EXPECT_EQ(pushes, 0);
    EXPECT_TRUE(stores.sink->payloads("settings:updated").empty());
}

} // namespace

} // namespace complect_suggestions_test
