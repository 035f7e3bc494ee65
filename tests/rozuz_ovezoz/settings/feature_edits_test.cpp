#include "rozuz_ovezoz/settings/feature_edits.hpp"

#include <algorithm>
#include <memory>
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
#include "support/sandbox.hpp"

namespace feature_edits_test
{

namespace
{

namespace fe = rozuz_ovezoz::settings::feature_edits;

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
    rozuz_ovezoz::settings::activation::activate_player(engine.context);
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

} // namespace

} // namespace feature_edits_test
