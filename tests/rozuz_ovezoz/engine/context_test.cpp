/*
 * Tests who ends and joins the engine's background tasks. A TaskRuntime spawns named tasks and
 * hands out a stop token; stop_and_join signals it, waits up to a deadline and returns the names
 * of the tasks still running. The tests use tasks that obey the token and tasks that wait only for
 * a Notify, and they also drop the runtime from inside one of its own tasks. The last test applies
 * the same stop to a fully wired engine.
 */
#include "rozuz_ovezoz/engine/context.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "runtime/sync.hpp"
#include "runtime/task.hpp"
#include "support/process_census.hpp"
#include "support/test_server.hpp"

namespace engine_context_test
{

namespace
{

namespace context = rozuz_ovezoz::engine::context;
using namespace std::chrono_literals;

TEST(TaskRuntime, a_stop_ends_the_tasks_that_wait_on_it_and_joins_them)
{
    context::TaskRuntime runtime;
    std::atomic<int> ended{0};
    for (const char* name : {"one", "two", "three"})
    {
        runtime.spawn(name, [&ended, stop = runtime.stop_token()] {
            (void)rt::sleep_until(rt::never(), stop);
            ++ended;
        });
    }
    // The stop is sent only once all three count as running, so the join has real tasks to wait
    // for.
    EXPECT_TRUE(test_support::wait_for([&] { return runtime.running() == 3; }));
    EXPECT_EQ(runtime.stop_and_join(rt::Clock::now() + 20s), std::vector<std::string>{});
    EXPECT_EQ(ended.load(), 3) << "joined: every body has returned";
    EXPECT_EQ(runtime.running(), 0u);
}

TEST(TaskRuntime, a_task_that_does_not_look_at_the_stop_is_named_and_left_at_the_deadline)
{
    context::TaskRuntime runtime;
    rt::Notify release;
    std::atomic<bool> ended{false};
    // This body waits for release alone and never looks at the stop, so it is sure to miss the
    // deadline.
    runtime.spawn("stubborn", [&] {
        (void)release.notified();
        ended = true;
    });
    runtime.spawn("polite", [stop = runtime.stop_token()] { (void)rt::sleep_until(rt::never(), stop); });
    EXPECT_EQ(runtime.stop_and_join(rt::Clock::now() + 100ms), std::vector<std::string>{"stubborn"});
    EXPECT_FALSE(ended.load());
    // The task refers to release and ended, which are destroyed before the runtime because they
    // are declared after it. It must therefore be let go and seen to finish before the test
    // returns.
    release.notify_one();
    EXPECT_TRUE(test_support::wait_for([&] { return ended.load(); })) << "left running, it ends on its own";
}

TEST(TaskRuntime, after_a_stop_a_new_task_is_dropped_unrun_with_a_warning)
{
    common::log::ScopedCapture capture;
    context::TaskRuntime runtime;
    EXPECT_TRUE(runtime.stop_and_join(rt::Clock::now()).empty());
    auto body_ran = std::make_shared<std::atomic<bool>>(false);
    // After the move below the closure is the flag's only owner, so the weak pointer expires
    // exactly when the closure is destroyed.
    std::weak_ptr<std::atomic<bool>> held = body_ran;
    runtime.spawn("late", [flag = std::move(body_ran)] { *flag = true; });
    EXPECT_TRUE(held.expired()) << "the body was dropped at once";
    EXPECT_TRUE(test_support::has_line(capture, "WARN rozuz_ovezoz::engine: engine stopping: task late not started"));
}

TEST(TaskRuntime, finished_tasks_do_not_count_and_a_runtime_dropped_first_leaves_its_tasks_to_end)
{
    auto runtime = std::make_shared<context::TaskRuntime>();
    std::atomic<int> short_ones{0};
    for (int i = 0; i < 20; ++i)
    {
        runtime->spawn("short", [&short_ones] { ++short_ones; });
    }
    // Both conditions are needed: a body can raise the counter to 20 a moment before its task is
    // taken off the running count.
    EXPECT_TRUE(test_support::wait_for([&] { return short_ones.load() == 20 && runtime->running() == 0; }));

    rt::Notify release;
    std::atomic<bool> ended{false};
    // The task holds the runtime's last owner once the test lets go of it.
    runtime->spawn("owner", [&, keep = runtime] {
        (void)release.notified();
        ended = true;
    });
    runtime.reset();
    // Released only after the reset, so the task's own copy is the last owner and the runtime is
    // destroyed on that task's thread, which cannot join itself.
    release.notify_one();
    EXPECT_TRUE(test_support::wait_for([&] { return ended.load(); }));
}

// Dropped by a task, the runtime joins every other task there and hands the
// dropping task's own join on; dropped elsewhere, it joins all of its tasks.
TEST(TaskRuntime, whoever_drops_the_runtime_last_joins_its_tasks_and_none_runs_on_alone)
{
    // Clears joins left over from earlier tests, so that the count of 1 expected below belongs to
    // this test alone.
    rt::join_handed_over();
    const auto before = test_support::threads_now();
    {
        auto runtime = std::make_shared<context::TaskRuntime>();
        rt::Notify release;
        std::atomic<bool> owner_ended{false};
        std::atomic<int> waiters_ended{0};
        for (int i = 0; i < 3; ++i)
        {
            runtime->spawn("waiter", [&waiters_ended, stop = runtime->stop_token()] {
                (void)rt::sleep_until(rt::never(), stop);
                ++waiters_ended;
            });
        }
        runtime->spawn("owner", [&, keep = runtime] {
            (void)release.notified();
            owner_ended = true;
        });
        runtime.reset();
        release.notify_one();
        // owner_ended is set inside the body, before the closure and the runtime it holds are
        // destroyed. Waiting for the handed-over join as well makes sure that the runtime is gone
        // when the waiters are counted.
        EXPECT_TRUE(test_support::wait_for([&] { return owner_ended.load() && rt::handed_over() == 1; }));
        EXPECT_EQ(waiters_ended.load(), 3) << "the owner's drop joined the others before it ended";
        rt::join_handed_over();
        EXPECT_EQ(rt::handed_over(), 0u);
    }
    {
        auto runtime = std::make_unique<context::TaskRuntime>();
        std::atomic<int> ended{0};
        for (int i = 0; i < 3; ++i)
        {
            runtime->spawn("waiter", [&ended, stop = runtime->stop_token()] {
                (void)rt::sleep_until(rt::never(), stop);
                ++ended;
            });
        }
        // No stop was requested before this, so the waiters can end only through the destructor.
        runtime.reset();
        EXPECT_EQ(ended.load(), 3) << "the destructor stops and joins";
    }
    {
        // Named at the deadline, a task deaf to the stop is still joined when
        // the runtime goes.
        std::atomic<bool> ended{false};
        rt::Notify release;
        auto runtime = std::make_unique<context::TaskRuntime>();
        runtime->spawn("stubborn", [&] {
            (void)release.notified();
            ended = true;
        });
        EXPECT_EQ(runtime->stop_and_join(rt::Clock::now() + 50ms), std::vector<std::string>{"stubborn"});
        // The order is essential: reset joins the task, and without the earlier notify it would
        // wait for it forever.
        release.notify_one();
        runtime.reset();
        EXPECT_TRUE(ended.load());
    }
    // Threads kept for later tasks run none of these.
    rt::join_parked_threads();
    EXPECT_EQ(test_support::threads_added(before, test_support::threads_now()), std::vector<std::string>{});
}

TEST(EngineStop, a_wired_engine_ends_every_task_it_started_when_stopped)
{
    common::log::ScopedCapture capture;
    test_support::Sandbox box;
    const auto tiles = test_support::walkable_tiles();
    auto built = test_support::build_test_engine(box, tiles);
    rozuz_ovezoz::plugins::wire_plugins(built.context, std::move(*built.action_queue));
    auto& runtime = *built.context.runtime;
    // A lower bound, since wiring may start further tasks beside the listed services.
    EXPECT_GE(runtime.running(), rozuz_ovezoz::plugins::SERVICE_TASKS.size());
    EXPECT_EQ(runtime.stop_and_join(rt::Clock::now() + 20s), std::vector<std::string>{});
    EXPECT_EQ(runtime.running(), 0u);
    // A running count of 0 shows only that the tasks ended. These lines show that the dispatcher
    // and the drainer reached their own stopping path.
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::action_queue: action queue dispatcher: engine stopping, exiting"));
    EXPECT_TRUE(test_support::has_line(capture, "INFO rozuz_ovezoz::deferred: deferred-action drainer stopped"));
}

} // namespace

} // namespace engine_context_test
