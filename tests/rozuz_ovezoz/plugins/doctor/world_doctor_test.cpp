// The doctor's auto-heal of the real engine against the game world double:
// the chat driver reads the location's player list, where a player beside
// the doctor carries a light trauma; the driver heals it through the doctor's
// form with a kit of «Аптечки», the double congratulates, the chat hears of
// it, and the pair counts as healed for that roster.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/doctor/driver.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_doctor_test
{

namespace
{

using namespace std::chrono_literals;
namespace gw = test_support::game_world;

// Runs the doctor's driver, settings and events together and checks the outcome from outside: the
// double's state and recorded requests, the chat messages sent, and the log. One test lets the
// chat driver fetch the roster itself. The other hands rosters to the doctor with chosen read
// times, to pin when a healed pair may be healed again. In both, settings are saved before the
// plugins start, and healing runs in the background, so the tests wait for the chat line before
// they check anything else.
constexpr std::string_view NICK = "Лекарь";
const std::string PATIENT = "Пациент";
const std::string KIT = "Полевая аптечка";
const std::string HEALED_LINE = "Автолечение — Пациент: вылечен (лёгкая травма)";

std::uint64_t wall_ms()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

class WorldDoctor
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    // Doctor and patient stand on the same cell, {80, 50}. The kits lie in tab 85, the number the
    // first test looks for as `wca=85`, and the count of 3 lets one heal show up as 2.
    WorldDoctor()
        : WorldEngine({
              .nick = std::string(NICK),
              .cell = {80, 50},
              .inventory = {{.uid = 950, .name = KIT, .count = 3, .tab = 85, .durability = 7, .kit = 0}},
          })
    {
        // The patient has to exist before the edit below, which uses the pointer from `by_nick`
        // without a check.
        world.add_character({.nick = PATIENT, .password = "x", .level = 9, .cell = {80, 50}});
        world.edit([](gw::WorldState& state) {
            auto* patient = state.by_nick(PATIENT);
            patient->session = "patient-session";
            patient->effects = {{.code = 4, .name = "Легкая травма", .size = "+1", .left_sec = 600}};
        });
    }

    // Counts heal attempts by the presence of the `fnick` form field, whatever its value and
    // whatever the double answered.
    std::size_t heal_posts() const
    {
        return static_cast<std::size_t>(std::ranges::count_if(world.requests(), [](const gw::WorldRequest& request) {
            return request.method == "POST" && request.field("fnick").has_value();
        }));
    }

    // Counts exact matches over all events the sink holds, so the number adds up over a test: a
    // second heal of the same patient is awaited as 2.
    std::size_t said(const std::string& text) const
    {
        std::size_t count = 0;
        for (const auto& event : harness.sink->events())
        {
            if (event.name != "chat:message")
            {
                continue;
            }
            for (const auto& message : event.payload["messages"])
            {
                // A message without `msg` reads as empty text and so does not match.
                count += message.value("msg", "") == text ? 1 : 0;
            }
        }
        return count;
    }

    // Returns void because the ASSERT macros need it. It has to run before the drivers are synced,
    // since that sync is what acts on the saved mode.
    void switch_on()
    {
        auto& context = harness.context();
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "doctor",
            nlohmann::json{
                {"autoHealEnabled", true},
                {"autoHealScope", "all"},
                {"notifyInChat", true},
                {"light", {{"enabled", true}, {"auto", true}, {"price", 0}, {"message", ""}}}});
        ASSERT_TRUE(saved) << saved.error();
    }

    // The double's player list, read as the chat driver reads it, handed to
    // the doctor as read at `at_ms`.
    void feed_location_list(std::uint64_t at_ms)
    {
        // The page comes in cp1251 and is decoded before parsing. `at_ms` is passed on as given,
        // so a fresh page can be presented as an old reading.
        const auto page = harness.get("/ch.php?lo=1");
        ASSERT_EQ(page.status, 200);
        const auto list =
            ruzad_ived::plugins::chat::userlist::read_userlist_page(ruzad_ived::page::text::decode_cp1251(page.body));
        ASSERT_TRUE(list);
        rozuz_ovezoz::events::event_sender::send_event(
            harness.context().doctor->events.sender,
            "test roster",
            rozuz_ovezoz::plugins::doctor::roster_message(*list, at_ms));
    }

    // Puts the starting trauma back, so the next page fetched from the double shows the patient as
    // hurt again.
    void injure_again()
    {
        world.edit([](gw::WorldState& state) {
            state.by_nick(PATIENT)->effects = {{.code = 4, .name = "Легкая травма", .size = "+1", .left_sec = 600}};
        });
    }

    // Built after the engine base and before the constructor body, so it holds the log of the
    // test's own steps.
    common::log::ScopedCapture capture;
};

TEST_F(WorldDoctor, a_light_trauma_on_the_location_list_is_healed_with_a_kit)
{
    auto& context = harness.context();
    switch_on();
    // The chat driver is needed here because it supplies the roster; the other test leaves it out
    // and feeds the roster by hand.
    rozuz_ovezoz::plugins::chat_init(context);
    rozuz_ovezoz::plugins::init_doctor(context);
    // Switching the doctor's mode on asks the chat for the list at once.
    rozuz_ovezoz::settings::sync::sync_drivers(context);

    ASSERT_TRUE(test_support::wait_for([&] { return said(HEALED_LINE) == 1; }, 20s));
    EXPECT_TRUE(world.character(PATIENT)->effects.empty());
    EXPECT_EQ(heal_posts(), 1u);
    const auto requests = world.requests();
    EXPECT_TRUE(std::ranges::any_of(requests, [](const gw::WorldRequest& request) {
        return request.query.find("wca=85") != std::string::npos;
    })) << "the kit is taken from «Аптечки»";
    const auto character = world.character(NICK);
    const auto kit = std::ranges::find(character->inventory, KIT, &gw::Item::name);
    ASSERT_NE(kit, character->inventory.end());
    EXPECT_EQ(kit->count, 2u);
    const auto lines = capture.lines();
    // Exactly one such line is expected, so a repeated heal would fail here too.
    EXPECT_EQ(
        std::ranges::count(
            lines,
            std::string("DEBUG rozuz_ovezoz::plugins::doctor: doctor: auto-heal (лёгкая травма) for Пациент → healed")),
        1);
}

TEST_F(WorldDoctor, a_healed_pair_is_not_healed_again_from_the_same_roster)
{
    auto& context = harness.context();
    switch_on();
    rozuz_ovezoz::plugins::init_doctor(context);
    rozuz_ovezoz::settings::sync::sync_drivers(context);

    // Kept in a variable because the same read time is used for two feeds.
    const std::uint64_t read_at = wall_ms();
    feed_location_list(read_at);
    ASSERT_TRUE(test_support::wait_for([&] { return said(HEALED_LINE) == 1; }, 20s));
    EXPECT_EQ(heal_posts(), 1u);

    // The same roster again, the trauma back on the double: no second heal.
    injure_again();
    // This page does show the trauma, so the old read time is the reason left for not healing.
    feed_location_list(read_at);
    // Something that must not happen cannot be waited for; the pause gives a wrong second heal
    // time to appear.
    std::this_thread::sleep_for(1s);
    drain();
    EXPECT_EQ(heal_posts(), 1u) << "healed: not again from a roster read before the heal";

    // A roster read after the heal heals it again.
    feed_location_list(wall_ms());
    // The trauma put back earlier is still there, since the repeated roster healed nothing; now 1
    // + 1 = 2 lines are expected.
    ASSERT_TRUE(test_support::wait_for([&] { return said(HEALED_LINE) == 2; }, 20s));
    EXPECT_EQ(heal_posts(), 2u);
}

} // namespace

} // namespace world_doctor_test
