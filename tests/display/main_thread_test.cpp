// Work handed to the GTK thread from other threads: it runs there, never on
// the thread that hands it over, even while the main thread is between two
// loop iterations and the default context is free; and a held object's last
// release, dropped on another thread, happens on the main thread too. The
// desktop's own calls of the main thread, made from another thread by
// mistake, go to the main loop as well.

#include "platform/webview/main_thread.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "platform/desktop/gtk_desktop.hpp"
#include "platform/webview/gtk_host.hpp"

namespace main_thread_test
{

namespace
{

using namespace std::chrono_literals;
namespace main_thread = platform::webview::main_thread;
using platform::webview::gtk_host::run_until;

struct Thing
{
    std::thread::id released_on{};
    std::atomic<bool> released{false};
};

void release(Thing* thing)
{
    thing->released_on = std::this_thread::get_id();
    thing->released = true;
}

// Cases: what a worker does while the main thread does not run its loop.
TEST(MainThreadTest, WorkFromAnotherThreadWaitsForTheMainLoop)
{
    const auto main_id = std::this_thread::get_id();

    struct Case
    {
        const char* what;
        bool hold; // a held object dropped there, else a call handed over
    };

    // Outlives the cases: a release left queued by a failed case finds it.
    static Thing things[2];
    for (const Case& c : {Case{"a call", false}, Case{"a held object's release", true}})
    {
        SCOPED_TRACE(c.what);
        std::atomic<bool> ran{false};
        std::thread::id ran_on{};
        Thing& thing = things[c.hold ? 1 : 0];
        std::shared_ptr<Thing> held = c.hold ? main_thread::hold(&thing, &release) : nullptr;
        // The default context is free here: nothing on this thread owns it.
        std::thread worker([&] {
            if (c.hold)
            {
                held.reset();
                return;
            }
            main_thread::run([&] {
                ran_on = std::this_thread::get_id();
                ran = true;
            });
        });
        worker.join();
        EXPECT_FALSE(c.hold ? thing.released.load() : ran.load()) << "it ran on the worker";
        ASSERT_TRUE(run_until([&] { return c.hold ? thing.released.load() : ran.load(); }, 5s));
        EXPECT_EQ(c.hold ? thing.released_on : ran_on, main_id);
        // Whatever the case left for the loop has run by now.
        run_until([] { return g_main_context_pending(nullptr) == FALSE; }, 1s);
    }
}

// On the main thread, inside the loop, a call runs at once.
TEST(MainThreadTest, RunsAtOnceInsideTheMainLoop)
{
    bool inner = false;
    bool outer = false;
    main_thread::run([&] {
        ASSERT_TRUE(main_thread::on_it());
        main_thread::run([&] { inner = true; });
        EXPECT_TRUE(inner) << "the inner call waited for another iteration";
        outer = true;
    });
    ASSERT_TRUE(run_until([&] { return outer; }, 5s));
}

// The tray built and changed from a worker (a settings command's task): the
// indicator and its menu are made by the loop, on the GTK thread, and the
// mistake is warned of once per call.
TEST(MainThreadTest, DesktopCallsFromAnotherThreadRunOnTheMainLoop)
{
    ASSERT_TRUE(platform::webview::gtk_host::init_display());
    ASSERT_TRUE(main_thread::on_gtk_thread());
    auto desktop = platform::desktop::gtk_desktop::create();
    ASSERT_TRUE(desktop.has_value()) << desktop.error();
    common::log::ScopedCapture capture;
    platform::desktop::TraySpec spec{
        .id = "main-thread-test",
        .tooltip = "Keldmark",
        .icon_rgba = std::vector<std::uint8_t>(32 * 32 * 4, 0x80),
        .items = {{.id = "show", .label = "Показать"}},
    };
    bool on_gtk_thread_there = true;
    bool tray_on_return = true;
    std::thread worker([&] {
        on_gtk_thread_there = main_thread::on_gtk_thread();
        EXPECT_TRUE((*desktop)->build_tray(spec, {}).has_value());
        tray_on_return = (*desktop)->has_tray();
        EXPECT_TRUE((*desktop)->set_tray_visible(false).has_value());
        EXPECT_TRUE((*desktop)->set_tray_visible(true).has_value());
    });
    worker.join();
    EXPECT_FALSE(on_gtk_thread_there);
    EXPECT_FALSE(tray_on_return) << "the tray was built on the worker";
    ASSERT_TRUE(run_until([&] { return (*desktop)->has_tray(); }, 5s));
    run_until([] { return g_main_context_pending(nullptr) == FALSE; }, 1s);
    EXPECT_TRUE((*desktop)->set_tray_visible(true).has_value());
    const auto lines = capture.lines();
    const auto warned = [&](const char* call) {
        return std::ranges::count(
            lines,
            fmt::format(
                "WARN platform::webview::gtk: webview: {} called off the GTK thread; handed to the main loop",
                call));
    };
    EXPECT_EQ(warned("build_tray"), 1) << testing::PrintToString(lines);
    EXPECT_EQ(warned("set_tray_visible"), 1) << testing::PrintToString(lines);
}

} // namespace

} // namespace main_thread_test
