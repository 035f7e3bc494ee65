// Work handed to the GTK thread from other threads: it runs there, never on
// the thread that hands it over, even while the main thread is between two
// loop iterations and the default context is free; and a held object's last
// release, dropped on another thread, happens on the main thread too.

#include "platform/webview/main_thread.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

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

} // namespace

} // namespace main_thread_test
