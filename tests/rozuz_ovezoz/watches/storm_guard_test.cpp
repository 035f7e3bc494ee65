/*
 * Fills a request window with labelled, timestamped entries and checks what the storm guard makes
 * of it: silence, a burst warning or a runaway error, and for a runaway also an event to the front
 * end. The window sits in a named mutex slot that the helpers fill and the guard then examines at
 * a time the test passes in, so the one-minute cooldowns are tested without waiting. Tests that
 * check repeatedly keep one slot throughout, because the cooldowns must carry over from check to
 * check.
 */
#include "rozuz_ovezoz/watches/storm_guard.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace storm_guard_test
{

namespace
{

namespace rw = rozuz_ovezoz::proxy_state::request_window;
namespace sg = rozuz_ovezoz::watches::storm_guard;
namespace log = common::log;

constexpr std::uint64_t NOW = 1'700'000'000'000;

// `count` requests under `label`, spread over the last second before `now`.
void note(rw::RequestWindow& window, std::size_t count, const std::string& label, std::uint64_t now = NOW)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // The remainder keeps each stamp between now - 1000 and now - 1 however large the count
        // is, so entry 1000 gets the same stamp as entry 0.
        window.entries.emplace_back(now - 1000 + i % 1000, label);
    }
}

// The rate is that of the exempt requests alone, not of the total: 60 exempt in 10 s give 6 per
// second. The text is compared whole, so it must match the guard's message to the letter.
std::string burst_line(std::size_t count, std::size_t exempt, std::size_t rate, const std::string& labels)
{
    return "WARN rozuz_ovezoz::storm_guard: request burst: " + std::to_string(count) + " game requests in 10 s (" +
           std::to_string(exempt) + " exempt, ~" + std::to_string(rate) + "/s) — " + labels +
           ". The exempt traffic's own pacing already bounds it. Sustained across a whole fight this is the "
           "group-fight resubmit spin (see OWNER_TODO.md) — a correctness bug, not a rate one.";
}

std::string runaway_line(std::size_t count, const std::string& labels)
{
    return "ERROR rozuz_ovezoz::storm_guard: runaway requests: " + std::to_string(count) + " game requests in 10 s — " +
           labels + ". This is a client bug: the driver behind the busiest label is sending without pacing.";
}

struct FloodCase
{
    const char* name;
    std::size_t plain;
    std::size_t battle_turns;
    std::vector<std::string> lines;
};

TEST(StormGuard, reports_a_window_over_150_as_a_burst_or_a_runaway)
{
    // The total must pass 150 before anything is reported; what remains without the battle turns
    // then picks the kind. 200 - 60 = 140 is within the limit, so a burst; 200 - 40 = 160 is over
    // it, so a runaway.
    const FloodCase cases[] = {
        {"150 requests are within the limit", 150, 0, {}},
        {"150 battle turns are within the limit", 0, 150, {}},
        {"151 requests are a runaway", 151, 0, {runaway_line(151, "map step ×151")}},
        {"200 with 60 battle turns are a burst", 140, 60, {burst_line(200, 60, 6, "map step ×140, battle turn ×60")}},
        {"200 with 40 battle turns are a runaway", 160, 40, {runaway_line(200, "map step ×160, battle turn ×40")}},
    };
    for (const auto& c : cases)
    {
        log::ScopedCapture capture;
        // A new slot for each case keeps cooldowns apart: several cases expect a runaway at the
        // same NOW, and a shared slot would hold back the later ones.
        rozuz_ovezoz::locks::Mutex<rw::RequestWindow> slot;
        {
            // The inner scope gives the lock back before the guard is handed the same slot.
            auto window = rozuz_ovezoz::locks::lock_named(slot, rw::SLOT);
            note(*window, c.plain, "map step");
            note(*window, c.battle_turns, "battle turn");
        }
        sg::check_request_storm(slot, NOW);
        EXPECT_EQ(capture.lines(), c.lines) << c.name;
    }
}

TEST(StormGuard, lists_the_three_busiest_labels_by_count_then_by_label)
{
    // "b" is added before "a" with the same count, so the expected order shows that ties go by
    // label and not by arrival. "d" is the fourth label and drops out.
    rw::RequestWindow window;
    note(window, 5, "b");
    note(window, 1, "d");
    note(window, 9, "c");
    note(window, 5, "a");
    EXPECT_EQ(sg::busiest_labels(window), "c ×9, a ×5, b ×5");
}

TEST(StormGuard, reports_each_kind_at_most_once_a_minute)
{
    log::ScopedCapture capture;
    rozuz_ovezoz::locks::Mutex<rw::RequestWindow> slot;
    auto flood = [&](std::uint64_t now, std::size_t plain, std::size_t turns) {
        auto window = rozuz_ovezoz::locks::lock_named(slot, rw::SLOT);
        // Only the entries are replaced; the slot itself stays, and with it what the guard
        // remembers of its earlier reports.
        window->entries.clear();
        note(*window, plain, "x", now);
        note(*window, turns, "battle turn", now);
    };
    flood(NOW, 200, 0);
    sg::check_request_storm(slot, NOW);
    ASSERT_EQ(capture.lines().size(), 1u);

    flood(NOW + 30000, 200, 0);
    sg::check_request_storm(slot, NOW + 30000);
    EXPECT_EQ(capture.lines().size(), 1u) << "a second runaway 30 s later is held back";

    // 100 + 100 passes the limit while the plain half stays under it, so this is a burst at the
    // very moment a runaway is being held back.
    flood(NOW + 30000, 100, 100);
    sg::check_request_storm(slot, NOW + 30000);
    EXPECT_EQ(capture.lines().size(), 2u) << "a burst has its own cooldown";

    // The minute runs from the report at NOW. The attempt held back at 30 s does not restart it,
    // or this one, 31 s later, would be silent too.
    flood(NOW + 61000, 200, 0);
    sg::check_request_storm(slot, NOW + 61000);
    EXPECT_EQ(capture.lines().size(), 3u) << "61 s later the runaway is reported again";
}

TEST(StormGuard, tells_the_front_end_of_a_runaway_only)
{
    log::ScopedCapture capture;
    test_support::RecordingSink sink;
    rozuz_ovezoz::locks::Mutex<rw::RequestWindow> slot;
    auto flood = [&](std::uint64_t now, std::size_t plain, std::size_t turns) {
        auto window = rozuz_ovezoz::locks::lock_named(slot, rw::SLOT);
        window->entries.clear();
        note(*window, plain, "ratings", now);
        note(*window, turns, "battle turn", now);
    };
    flood(NOW, 100, 100);
    sg::check_request_storm(slot, NOW, &sink);
    EXPECT_TRUE(sink.events().empty()) << "a burst of battle turns is the log's business";

    // The burst one second earlier does not hold this runaway back, while the runaway after it
    // falls within the cooldown, so the sink gets a single event.
    flood(NOW + 1000, 200, 0);
    sg::check_request_storm(slot, NOW + 1000, &sink);
    flood(NOW + 2000, 200, 0);
    sg::check_request_storm(slot, NOW + 2000, &sink);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{R"(storm:runaway {"count":200,"labels":"ratings ×200"})"});
}

TEST(StormGuard, a_clock_set_back_empties_the_window_and_reports_nothing)
{
    log::ScopedCapture capture;
    rozuz_ovezoz::locks::Mutex<rw::RequestWindow> slot;
    // The temporary guard lives until the end of the statement, so the lock is held while the
    // window is filled and free again for the check.
    note(*rozuz_ovezoz::locks::lock_named(slot, rw::SLOT), 300, "x");
    // The entries are stamped 59 s or more after this time. 300 of them would be a runaway if they
    // still counted.
    sg::check_request_storm(slot, NOW - 60000);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(rozuz_ovezoz::locks::lock_named(slot, rw::SLOT)->entries.empty());
}

} // namespace

} // namespace storm_guard_test
