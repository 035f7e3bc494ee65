/*
 * Checks the choice made when the web process ends: reload the window, stop because the last
 * reload was too recent, or only log. What is remembered between crashes is an empty stamp file,
 * whose modification time is compared with the time passed in. Tests therefore shift that time or
 * the file's own instead of waiting. A crash outside the guard writes or refreshes the stamp,
 * while one inside it leaves the stamp as it was.
 */
#include "app/window/webview_crash.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace webview_crash_test
{

namespace
{

namespace crash = keldmark_lib::window::webview_crash;
namespace fs = std::filesystem;
using platform::desktop::Termination;
using namespace std::chrono_literals;

fs::file_time_type::duration span(std::chrono::milliseconds ms)
{
    // The file clock's tick is up to the standard library, so the explicit cast compiles whatever
    // its unit is.
    return std::chrono::duration_cast<fs::file_time_type::duration>(ms);
}

TEST(WebviewCrash, the_loop_guard_covers_ninety_seconds_after_the_stamp)
{
    const auto stamp = fs::file_time_type::clock::now();

    struct Case
    {
        std::chrono::milliseconds after;
        bool loop;
    };

    // The guard starts at the stamp and ends just before 90 s: 89999 ms after it is a loop, 90 s
    // is not. At -1 s the stamp lies ahead of the crash, which is no loop either.
    const Case cases[] = {
        {0ms, true},
        {30s, true},
        {89999ms, true},
        {90s, false},
        {2min, false},
        {-1s, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(crash::within_loop_guard(stamp, stamp + span(c.after)), c.loop) << c.after.count();
    }
}

TEST(WebviewCrash, a_first_crash_writes_the_stamp_and_reloads_and_a_second_soon_after_stops)
{
    test_support::Sandbox sandbox;
    const auto stamp = sandbox.path("config/webview-restart.stamp");
    common::log::ScopedCapture capture;
    EXPECT_EQ(
        crash::on_web_process_terminated(Termination::Crashed, stamp, fs::file_time_type::clock::now()),
        crash::CrashAction::Reload);
    ASSERT_TRUE(fs::exists(stamp));
    EXPECT_EQ(fs::file_size(stamp), 0u);
    // The second crash is timed from the file's actual modification time, so the gap is 30 s
    // exactly, however long the first call took.
    const auto written = fs::last_write_time(stamp);

    // The reason differs from the first one on purpose: running out of memory counts against the
    // same stamp as a crash.
    EXPECT_EQ(
        crash::on_web_process_terminated(Termination::ExceededMemoryLimit, stamp, written + span(30s)),
        crash::CrashAction::BreakLoop);
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "ERROR keldmark_lib::window::webview_crash: web process terminated: reason=crashed",
            "ERROR keldmark_lib::window::webview_crash: web process crashed \u2014 reloading the window",
            "ERROR keldmark_lib::window::webview_crash: web process terminated: reason=exceeded-memory-limit",
            "ERROR keldmark_lib::window::webview_crash: web process crashed again within 90s of a reload \u2014 "
            "breaking "
            "the loop; exiting without reload",
        }));
    EXPECT_EQ(fs::last_write_time(stamp), written) << "a stop leaves the stamp alone";
}

TEST(WebviewCrash, a_crash_long_after_the_stamp_reloads_and_refreshes_it)
{
    test_support::Sandbox sandbox;
    sandbox.write("webview-restart.stamp", "");
    const auto stamp = sandbox.path("webview-restart.stamp");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(stamp, now - span(2min));
    EXPECT_EQ(crash::on_web_process_terminated(Termination::Crashed, stamp, now), crash::CrashAction::Reload);
    // The file was set to two minutes before now, so a time within the last minute proves a new
    // write. The slack allows for a file time that differs a little from now.
    EXPECT_GT(fs::last_write_time(stamp), now - span(1min));
}

TEST(WebviewCrash, a_stamp_in_the_future_is_no_loop)
{
    test_support::Sandbox sandbox;
    sandbox.write("webview-restart.stamp", "");
    const auto stamp = sandbox.path("webview-restart.stamp");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(stamp, now + span(1h));
    // The time since the stamp is minus one hour, which a bare "less than 90 s" comparison would
    // take for a loop.
    EXPECT_EQ(crash::on_web_process_terminated(Termination::Crashed, stamp, now), crash::CrashAction::Reload);
}

TEST(WebviewCrash, without_a_stamp_path_every_crash_reloads_and_an_end_on_request_is_only_logged)
{
    const auto now = fs::file_time_type::clock::now();
    EXPECT_EQ(crash::on_web_process_terminated(Termination::Crashed, std::nullopt, now), crash::CrashAction::Reload);
    // The same moment as the crash before. With a stamp this would break the loop, but without a
    // path nothing is remembered.
    EXPECT_EQ(crash::on_web_process_terminated(Termination::Crashed, std::nullopt, now), crash::CrashAction::Reload);
    test_support::Sandbox sandbox;
    EXPECT_EQ(
        crash::on_web_process_terminated(Termination::TerminatedByApi, sandbox.path("stamp"), now),
        crash::CrashAction::LogOnly);
    // A stamp left here would make a real crash within the next 90 s look like a loop.
    EXPECT_FALSE(fs::exists(sandbox.path("stamp")));
}

TEST(WebviewCrash, an_unwritable_stamp_is_logged_and_the_reload_goes_on)
{
    test_support::Sandbox sandbox;
    // A plain file sits where the stamp's folder would be, so the write fails even for root, whom
    // permission bits would not stop.
    sandbox.write("blocker", "");
    common::log::ScopedCapture capture;
    const auto stamp = sandbox.path("blocker/webview-restart.stamp");
    EXPECT_EQ(
        crash::on_web_process_terminated(Termination::Crashed, stamp, fs::file_time_type::clock::now()),
        crash::CrashAction::Reload);
    const auto lines = capture.lines();
    // The termination, the failed write and the reload, in that order. The system's own wording
    // after the path is not compared.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with(
        "WARN keldmark_lib::window::webview_crash: webview crash: couldn't write restart stamp " + stamp.string() +
        ": "))
        << lines[1];
}

} // namespace

} // namespace webview_crash_test
