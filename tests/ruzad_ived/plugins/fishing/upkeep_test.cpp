/*
 * Pins the timing rules that keep auto-fishing going when the current page is of no use to it:
 * when to reload the map, when to read tiredness again, when to go back, and what the log says.
 * The first test runs the real step function together with MapRefresh, so the refresh effect, the
 * request count and the grace period are checked as one loop. The others call the rules directly,
 * often with one time on either side of a limit. The current time is passed in by the test, in
 * milliseconds.
 */
#include "ruzad_ived/plugins/fishing/upkeep.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fishing_upkeep_test
{

namespace
{

namespace fishing = ruzad_ived::plugins::fishing;
namespace step = fishing::step;
namespace upkeep = fishing::upkeep;
using Kind = ruzad_ived::page::PageKind::Variant;
using P = step::FishingPhase;
using E = step::FishingEffect;
using Stop = fishing::FishingStopReason;

// A start well above zero lets the cases subtract up to 59'000 ms without wrapping the unsigned
// time.
constexpr std::uint64_t T0 = 1'000'000;

// The loop carries the grace answer into the snapshot and the RefreshMap effect back into request.
// The phase passed in is Idle on every tick, so what changes the step's answer over time is held
// in refresh.
TEST(MapRefresh, an_unknown_page_gets_four_spaced_refreshes_then_the_stop)
{
    step::FishingSettings settings;
    settings.auto_fish = true;
    upkeep::MapRefresh refresh;
    std::vector<std::string> asked;
    std::uint64_t now = T0;
    std::optional<step::StepResult> stopped;
    // The driver's loop around the step, one Timer every 10 s.
    for (int tick = 0; tick < 40 && !stopped; ++tick, now += 10'000)
    {
        // Seeing yet another unreadable page must leave the count alone; a reset here would give
        // 1/4 each time and the stop would never come.
        refresh.see_page(Kind::Unknown);
        // This runs even when no reload is pending. The repeats at 110, 120 and 130 s must not
        // move the landing time on from 100 s, or the grace would never run out.
        refresh.completed(now); // each reload lands before the next tick
        step::FishingSnapshot snapshot;
        snapshot.page = Kind::Unknown;
        snapshot.unreadable_grace_over = refresh.grace_over(now);
        auto result =
            step::fishing_step(P{P::Idle{}}, step::FishingInput{step::FishingInput::Timer{}}, snapshot, settings);
        for (const auto& effect : result.effects)
        {
            if (std::holds_alternative<E::RefreshMap>(effect.kind))
            {
                // The step gets the same input at 0, 10 and 20 s, so it is request that holds the
                // later two back until 30 s have passed.
                const auto decision = refresh.request(Kind::Unknown, now);
                if (const auto* go = std::get_if<upkeep::RefreshAsked>(&decision))
                {
                    asked.push_back(
                        upkeep::unreadable_log_line(go->unreadable_count.value_or(0)) + " @" +
                        std::to_string((now - T0) / 1000));
                }
            }
            if (std::holds_alternative<E::StopAuto>(effect.kind))
            {
                stopped = result;
            }
        }
    }
    EXPECT_EQ(
        asked,
        (std::vector<std::string>{
            "fishing: page unreadable (1/4) — re-reading main.php before deciding @0",
            "fishing: page unreadable (2/4) — re-reading main.php before deciding @30",
            "fishing: page unreadable (3/4) — re-reading main.php before deciding @60",
            "fishing: page unreadable (4/4) — re-reading main.php before deciding @90",
        }));
    // The loop adds one more 10 s to now after the stopping tick, before its condition ends it,
    // hence the 10'000 taken off below.
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->phase, P{P::Off{}});
    EXPECT_EQ(stopped->effects, (std::vector<E>{E{E::StopAuto{Stop{.kind = Stop::Kind::PageUnreadable}}}}));
    // The last reload, asked at 90 s, landed by the tick at 100 s: the stop comes 30 s later.
    EXPECT_EQ(now - 10'000 - T0, 130'000u);
    EXPECT_EQ(
        fishing::fishing_auto_stop_text(Stop{.kind = Stop::Kind::PageUnreadable}),
        "Авто-рыбалка выключена: не удаётся прочитать страницу игры — обновите страницу (F5) и включите снова.");
}

// One MapRefresh is used from start to end, so the order of the calls matters: each check rests on
// the requests before it.
TEST(MapRefresh, skips_while_spent_or_just_asked_and_counts_only_unreadable_pages)
{
    upkeep::MapRefresh refresh;
    const auto skipped = [](const auto& decision) {
        const auto* skip = std::get_if<upkeep::RefreshSkipped>(&decision);
        return skip ? std::string(skip->log_line) : std::string();
    };
    // A map page gets its refresh without a number and uses up none of the four, but it does start
    // the 30 s spacing.
    EXPECT_EQ(std::get<upkeep::RefreshAsked>(refresh.request(Kind::Map, T0)).unreadable_count, std::nullopt);
    // One millisecond short of the spacing. A refused request must not restart the wait, since the
    // loop below asks at T0 + 30'000 and has to be served.
    EXPECT_EQ(skipped(refresh.request(Kind::Map, T0 + 29'999)), "fishing: map-page refresh just asked for — skipping");
    // Time alone does not end the grace while no unreadable-page refresh has been spent.
    EXPECT_FALSE(refresh.grace_over(T0 + 100'000));
    for (int i = 1; i <= 4; ++i)
    {
        (void)refresh.request(Kind::Unknown, T0 + 30'000ull * i);
    }
    EXPECT_EQ(refresh.count(), 4);
    EXPECT_FALSE(refresh.grace_over(T0 + 500'000)); // the last reload is still in flight
    // The grace runs from the landing, not from the asking: 130'000 + 30'000 makes 160'000 the
    // first moment at which it is over.
    refresh.completed(T0 + 130'000);
    EXPECT_FALSE(refresh.grace_over(T0 + 159'999));
    EXPECT_TRUE(refresh.grace_over(T0 + 160'000));
    // The last request was 13 minutes ago, so the spacing is no obstacle and the refusal comes
    // from the count of four.
    EXPECT_EQ(
        skipped(refresh.request(Kind::Unknown, T0 + 900'000)),
        "fishing: unreadable-page refreshes spent — waiting out the grace");
    refresh.see_page(Kind::Map);
    EXPECT_EQ(refresh.count(), 0);
}

TEST(FishingUpkeep, times_the_tiredness_read_and_the_return_to_the_map)
{
    step::FishingSettings settings;
    settings.auto_fish = true;
    // A parsed map page without the fishing button; water below differs only in having the button.
    step::FishingSnapshot dry;
    dry.page = Kind::Map;
    dry.map_page_parsed = true;
    EXPECT_TRUE(upkeep::tiredness_refresh_due(P{P::Idle{}}, dry, settings, std::nullopt, T0));
    // The limit is 30 s since the last read: 29'000 ms is too early, 30'000 ms is due.
    EXPECT_FALSE(upkeep::tiredness_refresh_due(P{P::Idle{}}, dry, settings, T0 - 29'000, T0));
    EXPECT_TRUE(upkeep::tiredness_refresh_due(P{P::Cooldown{}}, dry, settings, T0 - 30'000, T0));
    EXPECT_FALSE(upkeep::tiredness_refresh_due(P{P::Casting{}}, dry, settings, std::nullopt, T0));
    auto water = dry;
    water.fishing_button = true;
    EXPECT_FALSE(upkeep::tiredness_refresh_due(P{P::Idle{}}, water, settings, std::nullopt, T0));
    // Default settings leave auto_fish off, which is enough to hold the read back.
    EXPECT_FALSE(upkeep::tiredness_refresh_due(P{P::Idle{}}, dry, step::FishingSettings{}, std::nullopt, T0));

    // The cases below start from these facts and change little at a time. battle_idle is false
    // here and the return is still due, so the flag matters only on a battle page.
    const upkeep::ReturnFacts inventory{
        .page = Kind::Inventory,
        .battle_idle = false,
        .requests_in_flight = 0,
        .return_url_known = true};
    EXPECT_TRUE(upkeep::return_to_map_due(P{P::Idle{}}, settings, inventory, std::nullopt, T0));
    EXPECT_FALSE(upkeep::return_to_map_due(P{P::Idle{}}, settings, inventory, T0 - 59'000, T0));
    // Cooldown allows the tiredness read above but not the return.
    EXPECT_FALSE(upkeep::return_to_map_due(P{P::Cooldown{}}, settings, inventory, std::nullopt, T0));
    auto busy = inventory;
    busy.requests_in_flight = 1;
    EXPECT_FALSE(upkeep::return_to_map_due(P{P::Idle{}}, settings, busy, std::nullopt, T0));
    auto battle = inventory;
    battle.page = Kind::Battle;
    EXPECT_FALSE(upkeep::return_to_map_due(P{P::Idle{}}, settings, battle, std::nullopt, T0));
    battle.battle_idle = true;
    EXPECT_TRUE(upkeep::return_to_map_due(P{P::Idle{}}, settings, battle, std::nullopt, T0));
    auto treasury = inventory;
    treasury.page = Kind::Treasury;
    EXPECT_FALSE(upkeep::return_to_map_due(P{P::Idle{}}, settings, treasury, std::nullopt, T0));
    auto lost = inventory;
    lost.return_url_known = false;
    EXPECT_FALSE(upkeep::return_to_map_due(P{P::Idle{}}, settings, lost, std::nullopt, T0));
}

TEST(FishingUpkeep, words_the_retry_and_mass_lines)
{
    EXPECT_EQ(
        upkeep::retry_log_line(fishing::RetryCause::reload, 3),
        "fishing: reload — retry #3 in 120s; auto-fishing stays on");
    // A gap of 0.005 kg is too small to report. The gap is the dialog's figure minus the
    // prediction, so 99 against 100 prints -1.00.
    EXPECT_EQ(upkeep::mass_miss_log_line(100.0, 100.005), std::nullopt);
    EXPECT_EQ(
        upkeep::mass_miss_log_line(100.0, 102.5),
        "fishing mass estimate missed: predicted 100.00 kg, dialog says 102.50 kg (+2.50)");
    EXPECT_EQ(
        upkeep::mass_miss_log_line(100.0, 99.0),
        "fishing mass estimate missed: predicted 100.00 kg, dialog says 99.00 kg (-1.00)");
}

} // namespace

} // namespace fishing_upkeep_test
