/*
 * Checks the estimate of the game server's time of day, which is an anchored reading plus the
 * wall-clock time since, and the periodic task that renews the anchor. The clock tests pass wall
 * times in by hand, so sleep, clock changes and the ten-minute limit need no waiting. The
 * re-anchor is tested twice: through an engine whose game origin does not answer, and over fake
 * ports that count resyncs and choose their result.
 */
#include "rozuz_ovezoz/session/server_clock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "runtime/task.hpp"
#include "support/test_server.hpp"

namespace server_clock_test
{

namespace
{

namespace sc = rozuz_ovezoz::session::server_clock;
using std::chrono::milliseconds;

struct ReadingCase
{
    const char* name;
    std::uint32_t anchored;
    std::int64_t after_ms; // may be negative: a reading taken "before" the anchor
    std::optional<std::uint32_t> reads;
};

// The two clocks a machine keeps: the wall clock goes on while the machine
// sleeps, the monotonic one stands still.
struct MachineClocks
{
    std::uint64_t wall_ms = 1767225600000; // 2026-01-01 00:00 UTC
    rt::Instant monotonic = rt::Clock::now();

    // Time passing while the machine is awake: both clocks advance equally.
    void run(milliseconds d)
    {
        wall_ms += static_cast<std::uint64_t>(d.count());
        monotonic += d;
    }

    // Time passing while the machine sleeps: the monotonic clock is left alone on purpose.
    void suspend(milliseconds d)
    {
        wall_ms += static_cast<std::uint64_t>(d.count());
    }

    void set_wall(std::int64_t by_ms)
    {
        // The sum is done in signed arithmetic so that a negative step moves the wall clock back.
        wall_ms = static_cast<std::uint64_t>(static_cast<std::int64_t>(wall_ms) + by_ms);
    }
};

TEST(ServerClock, reads_the_anchor_plus_the_wall_clock_time_since_within_ten_minutes)
{
    // Readings are milliseconds of the day and wrap at 86400000: 86399000 + 2500 = 86401500, which
    // reads 1500. The limit is inclusive, so 600000 ms still reads and 600001 does not. A clock
    // set back counts as no time elapsed. For the top of u32 the 64-bit sum 4294968295 leaves
    // 61368295 after whole days are taken off.
    const ReadingCase cases[] = {
        {"one second before midnight, 2500 ms later", 86399000, 2500, 1500},
        {"at the anchor", 43200000, 0, 43200000},
        {"exactly 600000 ms later still reads", 1000, 600000, 601000},
        {"600001 ms later is no longer trusted", 1000, 600001, std::nullopt},
        {"the clock set back by an hour reads no time elapsed", 5000, -3600000, 5000},
        {"the clock set back by a millisecond", 5000, -1, 5000},
        {"the clock jumped forward by more than ten minutes", 5000, 11 * 60000, std::nullopt},
        // A 32-bit sum would wrap here and read 999.
        {"top of u32 is summed in 64 bits",
         4294967295u,
         1000,
         static_cast<std::uint32_t>((4294967295ull + 1000) % 86400000)},
    };
    for (const auto& c : cases)
    {
        MachineClocks clocks;
        sc::ServerClock clock;
        sc::anchor_server_clock_at(clock, c.anchored, clocks.wall_ms);
        clocks.set_wall(c.after_ms);
        EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, clocks.wall_ms), c.reads) << c.name;
    }
}

TEST(ServerClock, a_suspend_counts_though_the_monotonic_clock_stood_still)
{
    struct SuspendCase
    {
        const char* name;
        milliseconds awake;
        milliseconds asleep;
        std::optional<std::uint32_t> reads;
    };

    // Awake and asleep time add up against the same limit: 60000 + 540000 = 600000 ms still reads
    // 601000, and one millisecond more reads nothing.
    const SuspendCase cases[] = {
        {"fifteen minutes asleep", milliseconds(0), milliseconds(15 * 60000), std::nullopt},
        {"a minute awake, then nine asleep", milliseconds(60000), milliseconds(9 * 60000), 1000u + 600000u},
        {"a minute awake, then nine and a bit asleep", milliseconds(60000), milliseconds(9 * 60000 + 1), std::nullopt},
        {"two minutes asleep", milliseconds(0), milliseconds(120000), 1000u + 120000u},
    };
    for (const auto& c : cases)
    {
        MachineClocks clocks;
        sc::ServerClock clock;
        sc::anchor_server_clock_at(clock, 1000, clocks.wall_ms);
        clocks.run(c.awake);
        const rt::Instant before_sleep = clocks.monotonic;
        clocks.suspend(c.asleep);
        // Makes sure that the sleep was invisible to the monotonic clock; a reading based on that
        // clock would miss it and trust an anchor that is too old.
        ASSERT_EQ(clocks.monotonic, before_sleep) << c.name;
        EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, clocks.wall_ms), c.reads) << c.name;
    }
}

TEST(ServerClock, reads_none_before_the_first_anchor_and_follows_each_new_one)
{
    sc::ServerClock clock;
    const std::uint64_t t0 = 1767225600000;
    EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, t0), std::nullopt);
    EXPECT_EQ(sc::server_clock_ms_of_day(clock), std::nullopt);

    sc::anchor_server_clock_at(clock, 100, t0);
    // 700000 ms is past the limit, so the anchor has expired. The new anchor of 200 at that same
    // moment replaces it, and 50 ms later the clock reads 250.
    EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, t0 + 700000), std::nullopt);
    sc::anchor_server_clock_at(clock, 200, t0 + 700000);
    EXPECT_EQ(sc::server_clock_ms_of_day_at(clock, t0 + 700050), 250u);
}

TEST(ServerClock, anchoring_now_reads_back_at_once)
{
    sc::ServerClock clock;
    sc::anchor_server_clock(clock, 3000);
    const auto read = sc::server_clock_ms_of_day(clock);
    ASSERT_TRUE(read.has_value());
    EXPECT_GE(*read, 3000u);
    // Real time passes between the two calls, so the check allows a minute and not an exact value.
    // An anchor of 3000 is far enough from midnight not to wrap.
    EXPECT_LT(*read, 3000u + 60000u);
}

} // namespace

namespace
{

class ReanchorTest : public ::testing::Test
{
protected:
    common::log::ScopedCapture capture;
    test_support::Sandbox box;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    // Built from box and tiles, so it has to be declared after them: members are constructed in
    // this order and destroyed in reverse.
    rozuz_ovezoz::engine::Engine built = test_support::build_test_engine(box, tiles);
};

TEST_F(ReanchorTest, a_tick_before_any_game_activity_does_nothing)
{
    sc::reanchor_tick(rozuz_ovezoz::engine::reanchor_ports(built.context));
    for (const auto& line : capture.lines())
    {
        // Building the engine may log lines of its own, so the test rules out the server clock's
        // lines and does not ask for an empty log.
        EXPECT_EQ(line.find("rozuz_ovezoz::server_clock"), std::string::npos) << line;
    }
}

TEST_F(ReanchorTest, a_failed_re_anchor_is_logged_and_keeps_the_old_anchor)
{
    const std::uint64_t at = 1767225600000;
    // The anchor lies at a fixed wall time, and the last check reads it relative to that time, so
    // the real date does not matter.
    sc::anchor_server_clock_at(*built.context.server_clock, 1000, at);
    *rozuz_ovezoz::locks::lock_named(
        built.context.proxy_state->last_activity,
        rozuz_ovezoz::proxy_state::slot::LAST_ACTIVITY) = rt::Clock::now();
    sc::reanchor_tick(rozuz_ovezoz::engine::reanchor_ports(built.context));
    // Nothing answers at the engine's game origin.
    const auto lines = capture.lines();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with(
            "DEBUG rozuz_ovezoz::server_clock: server clock: periodic re-anchor failed: but.php request failed: ");
    }));
    // 1000 + 10 ms: the failed resync neither moved nor cleared the anchor.
    EXPECT_EQ(sc::server_clock_ms_of_day_at(*built.context.server_clock, at + 10), 1010u);
}

} // namespace

namespace
{

// The re-anchor over fake ports: no engine, no folder, no server.
struct FakeReanchor
{
    bool active = false;
    // Atomic because one test reads it while the task's thread counts it up.
    std::atomic<int> resyncs{0};
    // What the next resync returns: a round-trip time, logged as "rtt 12ms", or an error text.
    std::expected<std::chrono::nanoseconds, std::string> answer = std::chrono::milliseconds(12);

    // The lambdas capture this, so the fake must outlive the ports. They read its fields when
    // called, so a later change to active or answer takes effect.
    sc::ReanchorPorts ports(rt::StopToken stop = {})
    {
        return sc::ReanchorPorts{
            .game_active = [this] { return active; },
            .resync =
                [this] {
                    ++resyncs;
                    return answer;
                },
            .stop = std::move(stop),
        };
    }
};

TEST(ReanchorPorts, a_tick_resyncs_only_after_game_activity_and_logs_each_outcome)
{
    common::log::ScopedCapture capture;
    FakeReanchor fake;
    // While the game is inactive a tick neither asks the server nor logs; the two ticks after it
    // account for both resyncs and both lines.
    sc::reanchor_tick(fake.ports());
    EXPECT_EQ(fake.resyncs.load(), 0);
    EXPECT_TRUE(capture.lines().empty());

    fake.active = true;
    sc::reanchor_tick(fake.ports());
    fake.answer = std::unexpected(std::string("but.php request failed: refused"));
    sc::reanchor_tick(fake.ports());
    EXPECT_EQ(fake.resyncs.load(), 2);
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "DEBUG rozuz_ovezoz::server_clock: server clock: periodic re-anchor ok (rtt 12ms)",
            "DEBUG rozuz_ovezoz::server_clock: server clock: periodic re-anchor failed: but.php request failed: "
            "refused",
        }));
}

TEST(ReanchorPorts, the_task_ticks_at_once_and_ends_on_the_stop)
{
    FakeReanchor fake;
    fake.active = true;
    rt::StopSource stop;
    std::atomic<bool> ended{false};
    auto task = rt::spawn("reanchor-test", [&] {
        sc::run_server_clock_reanchor(fake.ports(stop.get_token()));
        ended = true;
    });
    // Also stops waiting if the task ends early, so that such a fault shows up in the checks below
    // and not as a time-out.
    ASSERT_TRUE(test_support::wait_for([&] { return ended.load() || fake.resyncs.load() > 0; }));
    // The request has to wake the task from its wait for the next tick, or join would block for
    // the rest of the 300 s.
    stop.request_stop();
    task.join();
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(fake.resyncs.load(), 1) << "the next tick is 300 s away";
}

} // namespace

} // namespace server_clock_test
