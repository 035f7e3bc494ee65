/*
 * Exercises the edits that features make to their own settings: an automation switch, a single
 * flag in a section, and battle groups picked by id. Some tests run a whole test engine, where a
 * character becomes active only once the session cookie is in the jar and activate_player has run.
 * The tests of failing saves use bare stores with counted publish ports instead, and spoil the
 * disk before the character is activated. Outcomes are then compared across memory, the file, the
 * settings:updated payloads and the captured log, because a failed write changes some of these and
 * not the others.
 */
#include "rozuz_ovezoz/settings/feature_edits.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/settings/stores.hpp"
#include "support/sandbox.hpp"

namespace feature_edits_test
{

namespace
{

namespace fe = rozuz_ovezoz::settings::feature_edits;

// The engine has no active character here either, yet the answer names the missing point: the
// refusal comes from the switch's own check, not from a failed save.
TEST(FeatureEdits, island_mode_is_not_switched_on_without_a_chosen_point)
{
    test_support::Sandbox box;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    auto switched = fe::set_automation_switch(engine.context, fe::AutomationSwitch::IslandMode, true);
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error(), "в панели «Острова» не выбрана точка");
    EXPECT_FALSE(rozuz_ovezoz::settings::read_player_section(*engine.context.player_settings, "movement").has_value())
        << "nothing was saved";
}

// Looks for one whole line, so level, target and message must all match; other lines may stand
// around it.
bool logged(const common::log::ScopedCapture& capture, const std::string& line)
{
    const auto lines = capture.lines();
    return std::ranges::find(lines, line) != lines.end();
}

TEST(FeatureEdits, a_feature_turns_its_switch_off_in_the_characters_file_and_the_drivers_hear_of_it)
{
    test_support::Sandbox box;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    common::log::ScopedCapture capture;
    fe::save_settings_section(engine.context, "hunt", "autoHunt", false);
    EXPECT_TRUE(logged(
        capture,
        "WARN rozuz_ovezoz::settings: hunt: persisting autoHunt=false failed: no active character; cannot save "
        "per-player settings"))
        << "no character to save for";

    // The session cookie names the character.
    const std::vector<std::string> cookies{"VazidOdez=4242; Path=/"};
    engine.context.proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    // Needs the cookie in the jar first; without an active character a per-player save fails as it
    // did above.
    rozuz_ovezoz::settings::activation::activate_player(engine.context);
    // Switching on first makes the next call a real change from true to false, and leaves an
    // earlier payload with true that must not be the last one.
    fe::save_settings_section(engine.context, "hunt", "autoHunt", true);
    fe::save_settings_section(engine.context, "hunt", "autoHunt", false);
    const auto hunt = rozuz_ovezoz::settings::read_player_section(*engine.context.player_settings, "hunt");
    ASSERT_TRUE(hunt);
    EXPECT_EQ((*hunt)["autoHunt"], false);
    const auto sink = std::dynamic_pointer_cast<test_support::RecordingSink>(engine.context.sink);
    ASSERT_TRUE(sink);
    const auto published = sink->payloads("settings:updated");
    ASSERT_FALSE(published.empty()) << "the front end hears of the change";
    EXPECT_NE(published.back().find("\"autoHunt\":false"), std::string::npos) << published.back();

    // A name outside the section table goes to the global file, with the
    // routing warning.
    fe::save_settings_section(engine.context, "no_such_section", "enabled", false);
    EXPECT_TRUE(logged(
        capture,
        R"(WARN rozuz_ovezoz::settings: mutate_slice: unknown plugin "no_such_section"; routing to global)"));
    EXPECT_EQ(
        rozuz_ovezoz::settings::read_global_setting(*engine.context.settings_data, "no_such_section", "enabled"),
        nlohmann::json(false));
}

// The publish ports over a sandbox's two stores, counting the pushes to the drivers.
struct FlagSave
{
    // Must come first: the initialiser of ports takes the sink and the addresses of both stores
    // from it.
    test_support::Stores stores;
    int pushes = 0;
    // The lambda holds this and the pointers lead into stores without owning them, so a FlagSave
    // has to stay where it was built: a copy's ports would still count and save into the first
    // object.
    rozuz_ovezoz::settings::activation::PublishPorts ports{
        .sync_drivers = [this] { ++pushes; },
        .publish_lock = std::make_shared<rozuz_ovezoz::settings::publish::PublishLock>(),
        .sink = stores.sink,
        .global = std::shared_ptr<rozuz_ovezoz::settings::GlobalSettings>(std::shared_ptr<void>{}, &stores.global),
        .player = std::shared_ptr<rozuz_ovezoz::settings::PlayerSettings>(std::shared_ptr<void>{}, &stores.player),
    };

    // Counts messages to the front end, while pushes counts calls to the drivers. The tests check
    // both, since a failed write must reach neither.
    [[nodiscard]] std::size_t published() const
    {
        return stores.sink->payloads("settings:updated").size();
    }
};

// A driver that turns itself off stays off in memory whatever the disk does.
TEST(FeatureEdits, a_feature_switch_the_disk_does_not_take_stays_in_memory)
{
    using nlohmann::json;
    {
        SCOPED_TRACE("a character file unread at activation: memory, drivers and front end; the file untouched");
        FlagSave f;
        f.stores.box.write("players/Ab12/settings.json", "kept as it is");
        // The last argument marks the file as unread at activation, and saving over it is then
        // refused.
        f.stores.activate("Ab12", {{"hunt", {{"autoHunt", true}}}}, true);
        common::log::ScopedCapture capture;
        fe::save_settings_section(f.ports, "hunt", "autoHunt", false);
        EXPECT_EQ(f.stores.player_plugins()["hunt"], json({{"autoHunt", false}}));
        EXPECT_EQ(f.stores.box.read("players/Ab12/settings.json"), "kept as it is");
        // A save skipped for an unread file still counts as a done edit, so drivers and front end
        // are told, unlike after the failed write in the next block.
        EXPECT_EQ(f.pushes, 1);
        EXPECT_EQ(f.published(), 1u);
        // The whole log is compared, so no warning about a failed persist may follow this one.
        EXPECT_EQ(
            capture.lines(),
            std::vector<std::string>{
                "WARN rozuz_ovezoz::settings: player settings: not saving — the file couldn't be read on activation"});
    }
    {
        SCOPED_TRACE("a failed character write: memory only, no push");
        FlagSave f;
        // A regular file named players makes it impossible to create players/Ab12, so the save
        // fails before any settings file is written.
        f.stores.box.write("players", "a file in the folder's place");
        f.stores.activate("Ab12", {{"hunt", {{"autoHunt", true}}}});
        common::log::ScopedCapture capture;
        fe::save_settings_section(f.ports, "hunt", "autoHunt", false);
        EXPECT_EQ(f.stores.player_plugins()["hunt"], json({{"autoHunt", false}}));
        EXPECT_EQ(f.pushes, 0);
        EXPECT_EQ(f.published(), 0u);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(
            lines[0].starts_with("WARN rozuz_ovezoz::settings: hunt: persisting autoHunt=false failed: create dir "))
            << lines[0];
    }
    {
        SCOPED_TRACE("a failed global write: the in-memory root; the on-disk snapshot as before");
        FlagSave f;
        ASSERT_TRUE(rozuz_ovezoz::settings::load_global_settings(f.stores.global));
        // A document just under the file's limit, which one more long key passes.
        const std::string theme(rozuz_ovezoz::settings::files::SETTINGS_FILE_CAP - 300, 'x');
        // This first save has to succeed: it puts the long theme into memory, the file and the
        // snapshot, the state that the failed save is compared with.
        ASSERT_TRUE(rozuz_ovezoz::settings::save::set_slice(
            f.stores.global,
            f.stores.player,
            "client",
            json({{"theme", theme}})));
        const auto before = f.stores.box.read("settings.json");
        // The theme has 5242880 - 300 = 5242580 characters; 400 more for the key make 5242980,
        // already 100 over the cap before quotes, braces and the other text are counted.
        const std::string key(400, 'k');
        common::log::ScopedCapture capture;
        fe::save_settings_section(f.ports, "client", key, false);
        EXPECT_EQ(f.stores.global_data().plugins.at("client").at(key), false);
        {
            // The snapshot stands for what the file holds, so it must not gain the key when the
            // write fails. The inner block drops its lock before the checks go on.
            auto on_disk =
                rozuz_ovezoz::locks::lock_named(f.stores.global.on_disk, rozuz_ovezoz::settings::ON_DISK_SLOT);
            EXPECT_FALSE(on_disk->plugins.at("client").contains(key));
        }
        EXPECT_EQ(f.stores.box.read("settings.json"), before);
        EXPECT_EQ(f.pushes, 0);
        EXPECT_EQ(f.published(), 0u);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(
            lines[0].find(": persisting " + key + "=false failed: settings file would exceed 5242880 bytes"),
            std::string::npos)
            << lines[0].substr(0, 200);
    }
}

TEST(FeatureEdits, battle_groups_are_switched_by_id_with_one_outcome_each)
{
    using R = fe::GroupSwitchResult;
    using fe::GroupSwitch;
    test_support::Sandbox box;
    auto engine = test_support::build_test_engine(box, test_support::walkable_tiles());
    common::log::ScopedCapture capture;
    const std::vector<std::string> bosses{"bosses"};
    EXPECT_EQ(
        fe::set_battle_group_enabled(engine.context, bosses, false),
        (std::vector{R{.id = "bosses", .outcome = GroupSwitch::NotFound}}))
        << "no character, no groups";

    const std::vector<std::string> cookies{"VazidOdez=4242; Path=/"};
    engine.context.proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    rozuz_ovezoz::settings::activation::activate_player(engine.context);
    // The groups cover the odd cases: bosses without a name, g1 twice with only the first one
    // named, g2 with a blank name and no "on".
    const auto saved = rozuz_ovezoz::settings::save::set_slice(
        *engine.context.settings_data,
        *engine.context.player_settings,
        "battle",
        nlohmann::json::parse(
            R"({"autoBattle":true,"groups":[{"id":"bosses","on":true},{"id":"g1","name":" Орки ","on":false},)"
            R"({"id":"g2","name":"  "},{"id":"g1","on":false}]})"));
    ASSERT_TRUE(saved) << saved.error();

    // Names are shown trimmed, so " Орки " gives "Орки"; bosses has no name in the data and gets a
    // built-in one; an unknown id gives no name at all.
    EXPECT_EQ(fe::battle_group_name(*engine.context.player_settings, "g1"), "Орки");
    EXPECT_EQ(fe::battle_group_name(*engine.context.player_settings, "bosses"), "Боссы");
    EXPECT_EQ(fe::battle_group_name(*engine.context.player_settings, "gone"), std::nullopt);

    const auto sink = std::dynamic_pointer_cast<test_support::RecordingSink>(engine.context.sink);
    ASSERT_TRUE(sink);
    const std::vector<std::string> ids{"g1", "gone", "bosses"};
    // Answers follow the order of the ids, not of the groups: bosses stands first in the section
    // but last here. It was on already, so it is Unchanged while g1 is Switched.
    EXPECT_EQ(
        fe::set_battle_group_enabled(engine.context, ids, true),
        (std::vector{
            R{.id = "g1", .outcome = GroupSwitch::Switched, .name = "Орки"},
            R{.id = "gone", .outcome = GroupSwitch::NotFound},
            R{.id = "bosses", .outcome = GroupSwitch::Unchanged, .name = "Боссы"}}));
    // The log lists the ids that changed, with g1 once although two groups carry it.
    EXPECT_TRUE(logged(capture, R"(INFO rozuz_ovezoz::plugins::battle: battle: groups ["g1"] switched on=true)"));
    const auto battle = rozuz_ovezoz::settings::read_player_section(*engine.context.player_settings, "battle");
    ASSERT_TRUE(battle);
    // Trimming is for display only: the stored name keeps its spaces, and g2, which was not asked
    // for, still has no "on".
    EXPECT_EQ(
        *battle,
        nlohmann::json::parse(
            R"({"autoBattle":true,"groups":[{"id":"bosses","on":true},{"id":"g1","name":" Орки ","on":true},)"
            R"({"id":"g2","name":"  "},{"id":"g1","on":true}]})"))
        << "only the switches change, every group of the id";
    const auto published = sink->payloads("settings:updated");
    ASSERT_FALSE(published.empty());
    EXPECT_NE(published.back().find(R"("name":" Орки ","on":true)"), std::string::npos) << published.back();

    // Nothing to switch: a missing "on" counts as off, a blank name shows the
    // id; nothing is saved, pushed or logged.
    const auto before = sink->payloads("settings:updated").size();
    const auto lines_before = capture.lines().size();
    const std::vector<std::string> idle{"gone", "g2"};
    EXPECT_EQ(
        fe::set_battle_group_enabled(engine.context, idle, false),
        (std::vector{
            R{.id = "gone", .outcome = GroupSwitch::NotFound},
            R{.id = "g2", .outcome = GroupSwitch::Unchanged, .name = "g2"}}));
    EXPECT_EQ(sink->payloads("settings:updated").size(), before);
    EXPECT_EQ(capture.lines().size(), lines_before);
    // Compared whole with the earlier read, so not even an explicit "on":false was added to g2.
    EXPECT_EQ(rozuz_ovezoz::settings::read_player_section(*engine.context.player_settings, "battle"), battle);
}

TEST(FeatureEdits, a_battle_group_save_that_fails_answers_failed_for_the_pending_groups_only)
{
    using R = fe::GroupSwitchResult;
    using fe::GroupSwitch;
    using nlohmann::json;
    FlagSave f;
    f.stores.box.write("players", "a file in the folder's place");
    // Asking for on leaves a as it is; b is off and c has no "on", which counts as off, so these
    // two need the save.
    f.stores.activate(
        "Ab12",
        {{"battle", json::parse(R"({"groups":[{"id":"a","on":true},{"id":"b","on":false},{"id":"c"}]})")}});
    common::log::ScopedCapture capture;
    const std::vector<std::string> ids{"a", "b", "c"};
    // A failed save affects only the groups it was to change: a still answers Unchanged, with its
    // id as the name, while the Failed ones carry no name.
    EXPECT_EQ(
        fe::set_battle_group_enabled(f.ports, ids, true),
        (std::vector{
            R{.id = "a", .outcome = GroupSwitch::Unchanged, .name = "a"},
            R{.id = "b", .outcome = GroupSwitch::Failed},
            R{.id = "c", .outcome = GroupSwitch::Failed}}));
    EXPECT_EQ(f.pushes, 0);
    EXPECT_EQ(f.published(), 0u);
    const auto lines = capture.lines();
    // The pending groups share one save, so one failure gives one warning that names both ids.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(
        R"(WARN rozuz_ovezoz::plugins::battle: battle: switching groups ["b", "c"] on=true failed: create dir )"))
        << lines[0];
}

} // namespace

} // namespace feature_edits_test
