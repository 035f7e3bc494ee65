/*
 * Drives the frame watchdog against a scripted World and checks when it probes, which reload it
 * asks for, when it swaps the session and when it holds back. A test sets the World's fields,
 * hands its ports to a FrameWatchdog and calls tick(), which sleeps first and only then judges the
 * idle time. The sleep moves the World's clock, so minutes of idling pass at once. Probes and
 * swaps use up their scripted answers from the front, and the counters and recorded reloads are
 * read afterwards.
 */
#include "rozuz_ovezoz/watches/frame_watchdog.hpp"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"

namespace frame_watchdog_test
{

namespace
{

namespace fw = rozuz_ovezoz::watches::frame_watchdog;
namespace outcome = rozuz_ovezoz::session::relogin_run::outcome;
using rozuz_ovezoz::events::frame_reload::FrameReloadKind;
using ruzad_ived::page::PageKind;
using namespace std::chrono_literals;

// A world for the watchdog: a clock that moves only when it sleeps, scripted
// probe answers and swap outcomes, and a record of what it asked for.
struct World
{
    rt::Instant now = rt::Clock::now();
    // Empty means no activity yet, and then the watchdog does not probe however long it ticks.
    // Once set, it marks the start of the idle time.
    std::optional<rt::Instant> last_activity;
    std::optional<std::chrono::seconds> keepalive;
    bool busy = false;
    bool credentials = true;
    std::deque<fw::ProbeAnswer> probes;
    std::deque<rozuz_ovezoz::session::relogin_run::ReloginNowOutcome> swaps;
    std::vector<FrameReloadKind> reloads;
    std::vector<std::chrono::nanoseconds> sleeps;
    int probed = 0;
    int swapped = 0;

    // The ports capture this and read the fields when called, so a test can change busy or probes
    // between ticks. The World must not move and must outlive the watchdog, which is why it has to
    // be declared first.
    fw::WatchdogPorts ports()
    {
        return fw::WatchdogPorts{
            .keepalive = [this] { return keepalive; },
            .last_activity = [this] { return last_activity; },
            .stamp_activity = [this](rt::Instant at) { last_activity = at; },
            .automation_busy = [this] { return busy; },
            .probe =
                [this] {
                    ++probed;
                    // With the script used up, the answer is a healthy map page, so a test lists
                    // only the probes that matter to it.
                    fw::ProbeAnswer answer =
                        probes.empty() ? fw::ProbeAnswer{200, PageKind::Variant::Map} : probes.front();
                    if (!probes.empty())
                    {
                        probes.pop_front();
                    }
                    return answer;
                },
            .reload_frame = [this](FrameReloadKind kind) { reloads.push_back(kind); },
            .relogin_now =
                [this] {
                    ++swapped;
                    // An unscripted swap succeeds. A scripted one is copied out before pop_front
                    // destroys it.
                    auto next = swaps.empty()
                                    ? rozuz_ovezoz::session::relogin_run::ReloginNowOutcome(outcome::Restored{})
                                    : swaps.front();
                    if (!swaps.empty())
                    {
                        swaps.pop_front();
                    }
                    return next;
                },
            .has_credentials = [this] { return credentials; },
            .now = [this] { return now; },
            .sleep =
                [this](std::chrono::nanoseconds pause) {
                    sleeps.push_back(pause);
                    // The cast is needed because the clock's own duration may be coarser than
                    // nanoseconds. Returning true lets the tick go on; false would end the loop.
                    now += std::chrono::duration_cast<rt::Clock::duration>(pause);
                    return true;
                },
        };
    }
};

// Counts as a failed probe despite status 200, because of the page kind.
const fw::ProbeAnswer LOGIN_PAGE{200, PageKind::Variant::Login};

TEST(FrameWatchdog, never_probes_a_session_without_activity)
{
    World world;
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(watchdog.tick());
    }
    EXPECT_EQ(world.probed, 0);
    EXPECT_EQ(world.sleeps.front(), 60s);
}

TEST(FrameWatchdog, ticks_at_a_gap_under_a_minute_and_probes_after_it)
{
    World world;
    world.keepalive = 30s;
    world.last_activity = world.now;
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    // A gap under a minute becomes the tick period itself. The single tick below sleeps 30 s, the
    // idle time is then exactly 30 s, and that already counts as reached.
    EXPECT_EQ(watchdog.period(), 30s);
    ASSERT_TRUE(watchdog.tick());
    EXPECT_EQ(world.probed, 1);
    EXPECT_EQ(world.reloads, (std::vector<FrameReloadKind>{FrameReloadKind::Replay}));
    EXPECT_EQ(world.last_activity, world.now) << "the probe stamps the activity";
}

TEST(FrameWatchdog, a_zero_gap_switches_the_check_off)
{
    World world;
    world.keepalive = 0s;
    // An hour of idling would be far past a nonzero gap of minutes, so the missing probe comes
    // from the zero. The period stays at 60 s instead of following the gap down to zero.
    world.last_activity = world.now - 1h;
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    ASSERT_TRUE(watchdog.tick());
    EXPECT_EQ(world.probed, 0);
    EXPECT_EQ(watchdog.period(), 60s);
}

TEST(FrameWatchdog, a_busy_automation_holds_the_probe_back_without_moving_the_activity)
{
    World world;
    world.keepalive = 120s;
    const rt::Instant stamped = world.now - 10min;
    world.last_activity = stamped;
    world.busy = true;
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    ASSERT_TRUE(watchdog.tick());
    EXPECT_EQ(world.probed, 0);
    // Holding back must not stamp the activity: with a fresh stamp, the next 60 s tick would still
    // be inside the 120 s gap and the probe would be late.
    EXPECT_EQ(world.last_activity, stamped);
    world.busy = false;
    ASSERT_TRUE(watchdog.tick());
    EXPECT_EQ(world.probed, 1);
}

TEST(FrameWatchdog, two_login_page_probes_start_one_swap)
{
    common::log::ScopedCapture capture;
    World world;
    world.keepalive = 120s;
    world.last_activity = world.now - 5min;
    world.probes = {LOGIN_PAGE, LOGIN_PAGE};
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    // The idle time is 5 min plus the 60 s sleep, well past 120 s, so this tick probes. One
    // failure out of two asks only for a soft reload.
    ASSERT_TRUE(watchdog.tick());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::frame_watchdog: frame watchdog: probe failed (1/2) — status 200, page Login"));
    EXPECT_EQ(world.reloads, (std::vector<FrameReloadKind>{FrameReloadKind::Soft}));
    EXPECT_EQ(world.swapped, 0);
    ASSERT_TRUE(watchdog.tick()); // 60 s later: still within the gap
    // The first probe stamped the activity, so 60 s + 60 s reaches the gap here and the second
    // failure triggers the swap.
    ASSERT_TRUE(watchdog.tick());
    EXPECT_EQ(world.probed, 2);
    EXPECT_EQ(world.swapped, 1);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::frame_watchdog: frame watchdog: 2 consecutive failed probes — swapping session"));
    EXPECT_TRUE(test_support::has_line(capture, "INFO rozuz_ovezoz::frame_watchdog: frame watchdog: session swapped"));
    // The swap was restored by default, and success clears the count, so a later failure starts
    // again at 1/2.
    EXPECT_EQ(watchdog.failed_probes(), 0u);
}

TEST(FrameWatchdog, a_declined_swap_retries_on_the_next_failed_probe_and_no_credentials_suppress_it)
{
    common::log::ScopedCapture capture;
    World world;
    world.keepalive = 60s;
    world.last_activity = world.now - 5min;
    // A 60 s gap makes each tick probe. Failure 1 only counts, failure 2 swaps and is throttled,
    // failure 3 swaps and finds no credentials, and failures 4 and 5 do not swap.
    world.probes = {LOGIN_PAGE, LOGIN_PAGE, LOGIN_PAGE, LOGIN_PAGE, LOGIN_PAGE};
    world.swaps = {outcome::Throttled{.retry_after_secs = 30}, outcome::NoCredentials{}};
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(watchdog.tick());
    }
    EXPECT_EQ(world.probed, 5);
    EXPECT_EQ(world.swapped, 2) << "the third failure swaps again, then suppression holds";
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::frame_watchdog: frame watchdog: swap declined (Throttled { retry_after_secs: 30 }) — "
        "retrying next window"));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::frame_watchdog: frame watchdog: no cached credentials — escalation suppressed"));
    EXPECT_TRUE(watchdog.suppressed());

    // The five login pages are used up by now. One healthy answer lifts the suppression and clears
    // the count.
    world.probes = {fw::ProbeAnswer{200, std::nullopt}};
    ASSERT_TRUE(watchdog.tick());
    EXPECT_FALSE(watchdog.suppressed());
    EXPECT_EQ(watchdog.failed_probes(), 0u);
    EXPECT_EQ(world.reloads.back(), FrameReloadKind::Soft) << "a healthy probe without a page kind reloads soft";
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::frame_watchdog: frame watchdog: probe healthy — session recovered"));
}

TEST(FrameWatchdog, a_failed_swap_without_credentials_left_is_suppressed)
{
    common::log::ScopedCapture capture;
    World world;
    world.keepalive = 60s;
    world.last_activity = world.now - 5min;
    // Without a page kind the status decides: 502 fails here, while 200 passes in the test above.
    world.probes = {fw::ProbeAnswer{502, std::nullopt}, fw::ProbeAnswer{502, std::nullopt}};
    world.swaps = {outcome::Failed{.message = "login refused"}};
    // A failed swap alone does not say whether to retry; has_credentials answering false is what
    // leads to suppression here.
    world.credentials = false;
    fw::FrameWatchdog watchdog(world.ports(), fw::DEFAULT_IDLE_GAP);
    ASSERT_TRUE(watchdog.tick());
    ASSERT_TRUE(watchdog.tick());
    EXPECT_TRUE(test_support::has_line(
        capture,
        "WARN rozuz_ovezoz::frame_watchdog: frame watchdog: session swap failed (login refused) — escalation "
        "suppressed"));
    EXPECT_TRUE(watchdog.suppressed());
}

TEST(FrameWatchdog, a_stopped_sleep_ends_the_loop)
{
    World world;
    auto ports = world.ports();
    ports.sleep = [](std::chrono::nanoseconds) {
        return false;
    };
    fw::FrameWatchdog watchdog(std::move(ports), fw::DEFAULT_IDLE_GAP);
    // Must return by itself once sleep answers false; otherwise the test would hang here.
    watchdog.run();
    EXPECT_EQ(world.probed, 0);
}

} // namespace

} // namespace frame_watchdog_test
