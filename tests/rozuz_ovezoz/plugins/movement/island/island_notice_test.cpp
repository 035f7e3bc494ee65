// Island mode's call for help goes the engine's notification way: the
// automationStopped switch, the error cue and the popup text of the stop.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/notification_fixture.hpp"
#include "rozuz_ovezoz/plugins/movement/init/init_island.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"

namespace movement_island_notice_test
{

namespace
{

using ruzad_ived::plugins::movement::islands::IslandStopReason;

// Runs the engine's own island ports with recorders at the notifier end, so both the wording made
// from the stop reason and the settings switch are exercised.
TEST(IslandNotice, the_call_for_help_plays_the_error_cue_and_minds_the_automation_stopped_switch)
{
    test_support::NotificationEngine engine;
    const IslandStopReason reason{
        .kind = IslandStopReason::Kind::NoScroll,
        .scroll = "Телепорт (Остров Туротор)",
    };
    // The settings are an empty object: with no automationStopped entry the notice counts as
    // switched on.
    test_support::activate_character(engine.context(), "Ab12", nlohmann::json::object());
    rozuz_ovezoz::plugins::movement::init_island::island_ports(engine.context()).notify(reason);
    ASSERT_EQ(engine.notifier->popups().size(), 1U);
    EXPECT_EQ(engine.notifier->popups()[0].title, "Острова: нужна помощь");
    // The scroll name carried by the reason is set into the sentence, so a NoScroll reason has to
    // bring one.
    EXPECT_EQ(
        engine.notifier->popups()[0].body,
        "Нет свитка «Телепорт (Остров Туротор)». Режим ждёт у Планарных Врат — пополните запас, и он продолжит сам.");
    ASSERT_EQ(engine.notifier->cues().size(), 1U);
    EXPECT_EQ(engine.notifier->cues()[0].cue, "error");

    // Switched off, the popup stays away.
    test_support::activate_character(
        engine.context(),
        "Ab12",
        nlohmann::json{{"notifications", {{"automationStopped", false}}}});
    rozuz_ovezoz::plugins::movement::init_island::island_ports(engine.context())
        .notify(IslandStopReason{.kind = IslandStopReason::Kind::CannotReachPoint});
    // The notifier keeps its popups over both calls. A count still at 1 therefore means that the
    // second notice, of another kind, added nothing.
    EXPECT_EQ(engine.notifier->popups().size(), 1U);
}

} // namespace

} // namespace movement_island_notice_test
