// Activation of a character logged in to the game world double: what the
// player is told in the game chat when the settings are brought forward.

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/session/character_stores.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/migrations/player_migrations.hpp"
#include "support/fixtures.hpp"

namespace world_activation_test
{

namespace
{

namespace pm = ruzad_ived::migrations::player_migrations;
using nlohmann::json;
using namespace std::chrono_literals;

// One saved timer set for `hour`:00 and one tile. The id is derived from the tile: `11-396` gives
// `island-11-396`, so different tiles get different ids.
json island_timer(const char* tile, int hour)
{
    return json{
        {"id", std::string("island-") + tile},
        {"enabled", true},
        {"action", {{"kind", "setIslandTarget"}, {"tile", tile}}},
        {"trigger", {{"kind", "at"}, {"hour", hour}, {"minute", 0}, {"days", 127}}},
    };
}

class WorldActivation
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldActivation()
        : WorldEngine({.nick = "Островитянин", .level = 10})
    {
        rozuz_ovezoz::plugins::chat_init(harness.context());
    }

    // Stops the runtime while the members and the engine base still exist. The five seconds are a
    // deadline, and the result is dropped, so it does not decide the test.
    ~WorldActivation() override
    {
        (void)harness.context().runtime->stop_and_join(rt::Clock::now() + 5s);
    }

    // The character's own settings file, as an older client left it.
    void leave_settings(const json& plugins)
    {
        auto& context = harness.context();
        const auto key = rozuz_ovezoz::session::character_stores::current_puid(*context.proxy_state);
        // Guards the dereference below; a fatal check returns from this helper only.
        ASSERT_TRUE(key);
        const auto path = rozuz_ovezoz::settings::player_settings_path(context.player_settings->players, *key);
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // activation reads it. Opening it also truncates what an earlier case left.
        std::ofstream(path) << json{{"version", 2}, {"plugins", plugins}}.dump();
    }

    // Counts messages whose text equals the line exactly, over the `chat:message` events since the
    // sink was last cleared. An entry without `msg` counts as empty text.
    [[nodiscard]] std::size_t said(std::string_view text) const
    {
        std::size_t count = 0;
        for (const auto& event : harness.events_named("chat:message"))
        {
            for (const auto& message : event.payload["messages"])
            {
                count += message.value("msg", "") == text ? 1 : 0;
            }
        }
        return count;
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldActivation, retired_island_timers_are_told_in_the_chat_once)
{
    struct Case
    {
        std::string name;
        json timers;
        std::string_view line;
        std::string_view other;
    };

    // Each case names the line it expects and the one that must stay unsaid: timers for 11-396 at
    // 22:00 and 11-397 at 8:00 are converted together, while the first of them alone is dropped.
    const Case cases[] = {
        {"a daily pair becomes the island schedule",
         json::array({island_timer("11-396", 22), island_timer("11-397", 8)}),
         pm::ISLAND_TIMERS_CONVERTED_LINE,
         pm::ISLAND_TIMERS_DROPPED_LINE},
        {"a lone timer is only removed",
         json::array({island_timer("11-396", 22)}),
         pm::ISLAND_TIMERS_DROPPED_LINE,
         pm::ISLAND_TIMERS_CONVERTED_LINE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both cases run on one engine, so old messages and the active character are cleared
        // before the new file is written and activated.
        harness.sink->clear();
        rozuz_ovezoz::settings::activation::clear_active_player(*harness.context().player_settings);
        leave_settings(json{{"timers", {{"timers", c.timers}}}});
        rozuz_ovezoz::settings::activation::activate_player(harness.context());
        // The line may arrive after activation returns, so it is awaited for up to ten seconds; on
        // failure the captured log is printed.
        ASSERT_TRUE(test_support::wait_for([&] { return said(c.line) == 1; }, 10s))
            << ::testing::PrintToString(capture.lines());
        EXPECT_EQ(said(c.other), 0u);
        // Brought forward and written: the same character again is told nothing.
        rozuz_ovezoz::settings::activation::clear_active_player(*harness.context().player_settings);
        rozuz_ovezoz::settings::activation::activate_player(harness.context());
        // The sink still holds the first telling, so the expected count is one and not zero; a
        // second telling would make it two.
        EXPECT_EQ(said(c.line), 1u);
    }
}

} // namespace

} // namespace world_activation_test
