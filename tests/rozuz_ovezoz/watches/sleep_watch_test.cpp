/*
 * Feeds a sleep watch made-up pairs of monotonic and wall clock readings and checks the gap in
 * seconds it returns along with the log line it writes. Two tests call the check directly, and the
 * last one drives the whole task loop through fake clocks whose pause moves both readings forward,
 * so no real time is spent waiting. A watch starts from the readings given at construction, and
 * each check measures from the pair before it, so the order of the checks matters.
 */
#include "rozuz_ovezoz/watches/sleep_watch.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace sleep_watch_test
{

namespace
{

namespace sw = rozuz_ovezoz::watches::sleep_watch;
namespace log = common::log;
using std::chrono::milliseconds;

constexpr std::uint64_t WALL0 = 1'700'000'000'000;

// The clock movements are in milliseconds but the expected gap is in whole seconds. An empty list
// of lines means the check must log nothing.
struct GapCase
{
    const char* name;
    std::int64_t wall_ms;    // how far the wall clock moved
    std::int64_t process_ms; // how far the monotonic clock moved
    std::optional<std::uint64_t> gap;
    std::vector<std::string> lines;
};

TEST(SleepWatch, reports_a_wall_clock_at_least_a_minute_ahead_of_the_process)
{
    // The gap is wall movement minus process movement: 150000 - 30000 = 120000 ms gives 120. The
    // log rounds to the nearest minute, so 89 s prints as 1 and 90 s as 2.
    const GapCase cases[] = {
        {"normal running", 30005, 30000, std::nullopt, {}},
        {"a two-minute suspend",
         150000,
         30000,
         120,
         {"INFO rozuz_ovezoz::sleep_watch: system was asleep ~2 min (wall 150 s, process 30 s)"}},
        {"a gap of exactly 60000 ms",
         90000,
         30000,
         60,
         {"INFO rozuz_ovezoz::sleep_watch: system was asleep ~1 min (wall 90 s, process 30 s)"}},
        {"a gap of 59999 ms", 89999, 30000, std::nullopt, {}},
        {"89 s round down",
         119000,
         30000,
         89,
         {"INFO rozuz_ovezoz::sleep_watch: system was asleep ~1 min (wall 119 s, process 30 s)"}},
        {"90 s round up",
         120000,
         30000,
         90,
         {"INFO rozuz_ovezoz::sleep_watch: system was asleep ~2 min (wall 120 s, process 30 s)"}},
        {"a wall clock set back", -3600000, 30000, std::nullopt, {}},
    };
    const rt::Instant mono0 = rt::Clock::now();
    for (const auto& c : cases)
    {
        log::ScopedCapture capture;
        sw::SleepWatch watch(mono0, WALL0);
        // The sum is unsigned, so a negative movement wraps around and still lands on the right
        // earlier time: -3600000 gives a wall clock one hour before WALL0.
        EXPECT_EQ(watch.check(mono0 + milliseconds(c.process_ms), WALL0 + c.wall_ms), c.gap) << c.name;
        EXPECT_EQ(capture.lines(), c.lines) << c.name;
    }
}

TEST(SleepWatch, measures_each_check_from_the_previous_one)
{
    log::ScopedCapture capture;
    const rt::Instant mono0 = rt::Clock::now();
    sw::SleepWatch watch(mono0, WALL0);
    // Measured from the start, the second check would see 180000 - 60000 = 120000 ms and report
    // the sleep twice; from the first check it sees 30000 against 30000.
    EXPECT_EQ(watch.check(mono0 + milliseconds(30000), WALL0 + 150000), 120u);
    // The gap is not counted again by the next ordinary check.
    EXPECT_EQ(watch.check(mono0 + milliseconds(60000), WALL0 + 180000), std::nullopt);
}

TEST(SleepWatch, the_task_publishes_each_gap_on_the_signal)
{
    log::ScopedCapture capture;
    auto [signal, receiver] = rt::watch_channel(std::optional<std::uint64_t>{});
    rt::Instant mono = rt::Clock::now();
    std::uint64_t wall = WALL0;
    // Each pause is one 30 s check period; the second one hides a 2-minute sleep.
    const std::vector<std::int64_t> extra_wall = {0, 120000, 0};
    std::size_t pauses = 0;
    sw::Clocks clocks;
    clocks.monotonic = [&] {
        return mono;
    };
    clocks.wall_ms = [&] {
        return wall;
    };
    // Returning false is what ends the task loop. The fourth call does so, which also keeps the
    // index below inside the three entries.
    clocks.pause = [&](milliseconds period) {
        EXPECT_EQ(period, milliseconds(30000));
        if (pauses == extra_wall.size())
        {
            return false;
        }
        mono += period;
        wall += static_cast<std::uint64_t>(period.count() + extra_wall[pauses]);
        ++pauses;
        return true;
    };
    sw::run_sleep_watch(signal, clocks);
    EXPECT_TRUE(receiver.has_changed());
    // The third, ordinary period comes after the gap, yet the channel still holds 120: a check
    // without a gap publishes nothing over it.
    EXPECT_EQ(receiver.borrow_and_update(), std::optional<std::uint64_t>(120));
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{
            "INFO rozuz_ovezoz::sleep_watch: system was asleep ~2 min (wall 150 s, process 30 s)"});
}

} // namespace

} // namespace sleep_watch_test
