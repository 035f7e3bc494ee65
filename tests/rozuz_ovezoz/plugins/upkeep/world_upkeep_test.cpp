// Character upkeep of the real engine against the game world double: the
// own info page read through the proxy publishes the tiredness and the
// effects; a hard trauma the double adds is announced, the heal watch stages
// its check, the check drinks the double's elixir, and the own-info refresh
// after the drink shows the trauma gone.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/game_world/world_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/proxy/proxy_fixture.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/save.hpp"
#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace world_upkeep_test
{

namespace
{

namespace gw = test_support::game_world;

constexpr std::string_view NICK = "Лекарь";
const std::string HEAL = "Эликсир Мгновенного Исцеления";

// Runs the engine against the game double with a character who carries three healing elixirs and
// one effect that is not a trauma. The log capture is a member and so starts after the WorldEngine
// base is built; earlier lines are not in it.
class WorldUpkeep
    : public ::testing::Test
    , public test_support::WorldEngine
{
protected:
    WorldUpkeep()
        : WorldEngine({
              .nick = std::string(NICK),
              .hp = 100,
              .hp_max = 100,
              .tiredness = 37,
              .cell = {80, 50},
              .inventory = {{.uid = 901, .name = HEAL, .count = 3, .im = 6, .durability = 1, .usable = true}},
              .effects = {{.code = 20, .name = "Зелье Колкости", .size = "", .left_sec = 900}},
          })
    {
        auto& context = harness.context();
        // The order matters: the player is activated first, then the doctor limits are saved for
        // that player, and the plugins start last, with the limits already in place.
        rozuz_ovezoz::settings::activation::activate_player(context);
        const auto saved = rozuz_ovezoz::settings::save::set_slice(
            *context.settings_data,
            *context.player_settings,
            "doctor",
            nlohmann::json{
                {"healElixir",
                 {{"enabled", true}, {"hard", 1}, {"medium", 3}, {"light", 5}, {"total", 0}, {"complectAfter", ""}}}});
        EXPECT_TRUE(saved) << saved.error();
        rozuz_ovezoz::plugins::inventory_init(context);
        rozuz_ovezoz::plugins::player_info_init(context);
        // The refresh worker's first own-info read primes the trauma ledger.
        EXPECT_TRUE(test_support::wait_for([&] { return !harness.events_named("player:vitals").empty(); }));
        drain();
    }

    // Looks for a piece of text in any captured line, whatever its level or target. It fetches the
    // lines anew on each call, so it can serve as a wait condition.
    bool logged(std::string_view text) const
    {
        const auto lines = capture.lines();
        return std::ranges::any_of(lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // The map, then the own page through its "inf" button.
    void open_info_page()
    {
        (void)harness.get("/main.php");
        // Read from the world after the map request; at() throws if the character has no such
        // code.
        const std::string code = world.character(NICK)->codes.at("inf");
        const auto info = harness.get("/main.php?get_id=56&act=10&go=inf&vcode=" + code);
        // A failed assertion returns from this helper only, and the calling test goes on with its
        // own checks.
        ASSERT_TRUE(info.page) << "the info page did not load";
        EXPECT_EQ(info.page->variant, ruzad_ived::page::PageKind::Variant::Info);
    }

    common::log::ScopedCapture capture;
};

TEST_F(WorldUpkeep, an_info_page_publishes_tiredness_and_effects_and_a_new_hard_trauma_is_healed)
{
    open_info_page();
    // Earlier reads may have published the same event, so the last one is compared.
    const auto tiredness = harness.events_named("player:tiredness");
    ASSERT_FALSE(tiredness.empty());
    EXPECT_EQ(tiredness.back().payload, (nlohmann::json{{"tiredness", 37}}));
    const auto effects = harness.events_named("player:effects");
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(
        effects.back().payload,
        nlohmann::json::parse(R"({"effects":[{"code":20,"leftSec":900,"name":"Зелье Колкости","size":""}]})"));
    // The one effect so far has code 20, which is not a trauma.
    EXPECT_FALSE(logged("Получена травма")) << "nothing new yet";

    // The trauma is added behind the engine's back; the engine can learn of it only from the next
    // page it reads.
    world.edit([](gw::WorldState& state) {
        state.by_nick(NICK)->effects.push_back({.code = 2, .name = "Тяжелая травма", .size = "", .left_sec = 1800});
    });
    // Counted before the page is opened again, so the refresh after the drink shows up as a count
    // above this one.
    const std::size_t vitals_before = harness.events_named("player:vitals").size();
    open_info_page();

    // No wait is needed: the announcement is logged while the page passes through the proxy. The
    // drink runs on its own afterwards and has to be waited for.
    EXPECT_TRUE(logged("chat: client line: Получена травма: тяжёлая"));
    EXPECT_TRUE(logged("): received тяжёлая травма"));
    // The number in brackets is what is left in the bag: three elixirs less the one drunk.
    ASSERT_TRUE(test_support::wait_for(
        [&] { return logged("Выпит «Эликсир Мгновенного Исцеления» [2] — исцеляем травмы…"); },
        std::chrono::seconds(20)));
    // The own-info refresh the drink enqueued.
    ASSERT_TRUE(test_support::wait_for(
        [&] { return harness.events_named("player:vitals").size() > vitals_before; },
        std::chrono::seconds(20)));
    drain();
    const auto vitals = harness.events_named("player:vitals").back().payload;
    // Must come first: operator[] on a const JSON object requires the key to exist.
    ASSERT_TRUE(vitals.contains("effects")) << vitals.dump();
    EXPECT_TRUE(std::ranges::none_of(vitals["effects"], [](const nlohmann::json& e) { return e["code"] == 2; }))
        << vitals.dump();
    // The lines above check what the engine published and this one the double's own state, so a
    // trauma merely missing from the event would not pass as healed.
    EXPECT_TRUE(std::ranges::none_of(world.character(NICK)->effects, [](const gw::Effect& e) { return e.code == 2; }));
    EXPECT_EQ(world.character(NICK)->inventory.front().count, 2u);
    // The outcome line is awaited before the mark is read, because the staging task may finish
    // later than the drink's own message.
    EXPECT_TRUE(test_support::wait_for([&] { return logged("): staged drink → Drank"); }));
    EXPECT_FALSE(harness.context().push_state->heal_staged.load());
}

} // namespace

} // namespace world_upkeep_test
