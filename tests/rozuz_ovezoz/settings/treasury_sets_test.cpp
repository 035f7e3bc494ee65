// The treasury sets' relabelling over a settings folder in a sandbox, with the
// driver push and the recording answered by the test; no engine.
#include "rozuz_ovezoz/settings/treasury_sets.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"

namespace treasury_sets_relabel_test
{

namespace
{

namespace ts = rozuz_ovezoz::settings::treasury_sets;
using nlohmann::json;
using ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryLink;
using ruzad_ived::plugins::clan_treasury::page::treasury::TreasuryPage;
using ruzad_ived::plugins::clan_treasury::sets::LabelMap;

// Gathers what one update can touch: the sandboxed stores, a count of driver pushes and the label
// maps handed to the recording. `stores` comes first because the two pointers below take addresses
// inside it.
struct Relabel : ::testing::Test
{
    test_support::Stores stores;
    // The ports hold the fixture's stores without owning them.
    std::shared_ptr<rozuz_ovezoz::settings::GlobalSettings> global{std::shared_ptr<void>(), &stores.global};
    // The aliasing constructor over an empty pointer gives a pointer that deletes nothing, so
    // copies handed out in the ports must not outlive the fixture.
    std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings> player{std::shared_ptr<void>(), &stores.player};
    int pushes = 0;
    std::vector<LabelMap> adopted;

    ts::TreasurySetsPorts ports()
    {
        return ts::TreasurySetsPorts{
            .publish =
                {
                    .sync_drivers = [this] { ++pushes; },
                    .publish_lock = nullptr,
                    .sink = stores.sink,
                    .global = global,
                    .player = player,
                },
            .adopt_labels = [this](LabelMap labels) { adopted.push_back(std::move(labels)); },
        };
    }

    // A page with a single take link. The tests use uid 7 and the name from SETS, so the suffix
    // alone decides whether the item counts as renamed.
    static TreasuryPage page_naming(std::uint64_t uid, const std::string& name, std::optional<std::string> suffix)
    {
        TreasuryPage page;
        page.take_links.push_back(
            TreasuryLink{.name = name, .link = "main.php", .suffix = std::move(suffix), .uid = uid});
        return page;
    }
};

const json SETS = json::parse(R"([{"id": "a", "items": [{"uid": 7, "name": "Кольцо", "suffix": "+1"}]}])");

TEST_F(Relabel, a_renamed_item_is_saved_published_and_handed_to_the_recording)
{
    stores.activate("4242", {{"clan_treasury", {{"sets", SETS}, {"other", 1}}}});
    ts::update_treasury_sets(ports(), page_naming(7, "Кольцо", "+3"));

    // Read back from disk under the id that was activated; the sets held by the stores are then
    // compared with this copy.
    const json saved = stores.file_json("players/4242/settings.json")["plugins"]["clan_treasury"];
    EXPECT_EQ(saved["sets"][0]["items"][0], json::parse(R"({"uid": 7, "name": "Кольцо", "suffix": "+3"})"));
    EXPECT_EQ(saved["other"], 1) << "the section's other keys stay";
    EXPECT_EQ(stores.player_plugins()["clan_treasury"]["sets"], saved["sets"]);
    EXPECT_EQ(pushes, 1) << "the drivers hear of the change";
    EXPECT_EQ(stores.sink->payloads("settings:updated").size(), 1u);
    ASSERT_EQ(adopted.size(), 1u);
    ASSERT_TRUE(adopted[0].contains(7));
    EXPECT_EQ(adopted[0].at(7).suffix, "+3");
}

TEST_F(Relabel, a_page_that_renames_nothing_writes_and_publishes_nothing)
{
    struct Case
    {
        const char* what;
        // An empty optional means that no character is active, which differs from an active
        // character with an empty plugins object.
        std::optional<json> plugins;
    };

    const Case cases[] = {
        {"the names match", json{{"clan_treasury", {{"sets", SETS}}}}},
        {"no sets saved", json::object()},
        {"no active character", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.plugins)
        {
            stores.activate("4242", *c.plugins);
        }
        else
        {
            // The case before this one left 4242 active, so it has to be cleared explicitly.
            rozuz_ovezoz::settings::activation::clear_active_player(stores.player);
        }
        // One fixture serves the whole loop, so counts from one case would otherwise leak into the
        // next.
        pushes = 0;
        adopted.clear();
        stores.sink->clear();
        ts::update_treasury_sets(ports(), page_naming(7, "Кольцо", "+1"));

        // Activation alone leaves no settings file, so a file here would come from the update. The
        // folder is not reset between cases: a write in one would fail the later ones too.
        EXPECT_FALSE(std::filesystem::exists(stores.box.path("players/4242/settings.json")));
        EXPECT_EQ(pushes, 0);
        EXPECT_TRUE(stores.sink->payloads("settings:updated").empty());
        EXPECT_EQ(adopted.size(), 1u) << "a running recording follows every treasury page";
    }
}

} // namespace

} // namespace treasury_sets_relabel_test
