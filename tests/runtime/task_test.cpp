#include "runtime/task.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "runtime/sync.hpp"
#include "runtime/wait.hpp"

namespace task_test
{

namespace
{

using namespace std::chrono_literals;

TEST(Task, runs_on_a_thread_with_its_name)
{
    auto [tx, rx] = rt::oneshot<std::string>();
    auto task = rt::spawn("movement driver", [tx = std::move(tx)]() mutable {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        (void)tx.send(name);
    });
    EXPECT_EQ(rx.recv_until(rt::Clock::now() + 5s).value(), "movement driver");
    task.join();
}

TEST(Task, a_stop_token_ends_a_long_sleep_at_once)
{
    std::atomic<bool> slept_through{true};
    auto start = rt::Clock::now();
    auto task = rt::spawn("sleeper", [&](rt::StopToken stop) { slept_through = rt::sleep_for(1h, stop); });
    std::this_thread::sleep_for(20ms);
    task.request_stop();
    task.join();
    EXPECT_FALSE(slept_through.load());
    EXPECT_LT(rt::Clock::now() - start, 5s);
}

TEST(Task, one_stop_wakes_every_wait_at_once)
{
    rt::StopSource stop;
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 4; ++i)
    {
        sleepers.emplace_back([&] {
            if (!rt::sleep_for(1h, stop.get_token()))
            {
                ++woken;
            }
        });
    }
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
    for (auto& t : sleepers)
    {
        t.join();
    }
    EXPECT_EQ(woken.load(), 4);
}

// A handle its own thread holds cannot be joined there: handed over, it is
// joined once the task has ended, by the next hand-over, spawn or the final
// join, and never twice.
TEST(Task, a_handle_held_by_its_own_thread_is_handed_over_and_joined_after_it_ends)
{
    rt::join_handed_over();
    auto holder = std::make_shared<rt::Task>();
    rt::Notify start;
    std::atomic<bool> handed{false};
    *holder = rt::spawn("self-owner", [&, holder] {
        (void)start.notified();
        EXPECT_TRUE(holder->is_current_thread());
        rt::hand_over(std::move(*holder));
        handed = true;
    });
    start.notify_one();
    const auto deadline = rt::Clock::now() + 5s;
    while (!handed.load() && rt::Clock::now() < deadline)
    {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(handed.load());
    EXPECT_EQ(rt::handed_over(), 1u);
    rt::join_handed_over();
    EXPECT_EQ(rt::handed_over(), 0u);

    // A handle of an ended task goes at the next spawn, without waiting.
    std::atomic<bool> ran{false};
    auto quick = rt::spawn("quick", [&] { ran = true; });
    while (!quick.ended())
    {
        std::this_thread::sleep_for(1ms);
    }
    rt::hand_over(std::move(quick));
    EXPECT_EQ(rt::handed_over(), 1u);
    rt::spawn("next", [] {}).join();
    EXPECT_EQ(rt::handed_over(), 0u);
    EXPECT_TRUE(ran.load());

    // An empty handle is not kept.
    rt::hand_over(rt::Task{});
    EXPECT_EQ(rt::handed_over(), 0u);
}

// What a task saw of the thread it ran on.
struct ThreadSeen
{
    pid_t tid = 0;
    std::string name;
    int tasks_on_thread = 0;
    bool stop_requested = false;
};

thread_local int tasks_run_here = 0;

// Waits for a thread whose task has ended to park: its join returns just
// before that.
void wait_parked(std::size_t count)
{
    const auto deadline = rt::Clock::now() + 5s;
    while (rt::detail::parked_threads() < count && rt::Clock::now() < deadline)
    {
        std::this_thread::sleep_for(1ms);
    }
}

// A joined task's thread parks a moment after the join returns. Lets every
// such thread park and sends them all away, until none has come for a while,
// so that the next thread to park is the next task's own.
void settle_parked()
{
    for (int quiet = 0; quiet < 3;)
    {
        std::this_thread::sleep_for(5ms);
        if (rt::detail::parked_threads() == 0)
        {
            ++quiet;
            continue;
        }
        quiet = 0;
        rt::join_parked_threads();
    }
}

rt::Task spawn_seeing(std::string name, ThreadSeen& seen)
{
    return rt::spawn(std::move(name), [&seen](rt::StopToken stop) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = ThreadSeen{
            .tid = gettid(),
            .name = name,
            .tasks_on_thread = ++tasks_run_here,
            .stop_requested = stop.stop_requested(),
        };
    });
}

// A task that has ended leaves its thread parked; the next task takes that
// thread under its own name and with a stop of its own, whatever the one
// before was named or how it was ended.
TEST(Task, a_new_task_takes_the_thread_an_ended_one_left_under_its_own_name_and_stop)
{
    struct Case
    {
        const char* first;
        bool first_stopped;
        const char* second;
        const char* second_sees;
    };

    const Case cases[] = {
        {"battle-self-info", false, "battle-refetch", "battle-refetch"},
        {"a-name-longer-than-the-system-keeps", true, "hunt", "hunt"},
        {"hunt", false, "движение-бой", "движени"},
        {"battle-log", false, "battle-log", "battle-log"},
        {"battle-log-writer", false, "battle-log", "battle-log"},
        {"battle", false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        settle_parked();
        ThreadSeen first;
        auto task = rt::spawn(c.first, [&first, wait = c.first_stopped ? 1h : 0h](rt::StopToken stop) {
            first.tid = gettid();
            first.tasks_on_thread = ++tasks_run_here;
            (void)rt::sleep_for(wait, stop);
        });
        if (c.first_stopped)
        {
            task.request_stop();
        }
        task.join();
        EXPECT_FALSE(task.joinable());
        wait_parked(1);

        ThreadSeen second;
        spawn_seeing(c.second, second).join();
        EXPECT_EQ(second.tid, first.tid) << "a parked thread is taken before a new one starts";
        EXPECT_EQ(second.tasks_on_thread, first.tasks_on_thread + 1);
        EXPECT_EQ(second.name, c.second_sees);
        EXPECT_FALSE(second.stop_requested) << "the stop of the task before stays its own";
        // The case's one thread parks again: sent away, it is no case's after.
        wait_parked(1);
        rt::join_parked_threads();
    }
}

// Tasks running at once each have a thread; once they end, a few stay parked
// and the others leave, and parked ones leave after their idle time too.
TEST(Task, tasks_at_once_run_on_threads_of_their_own_and_the_parked_ones_leave_when_idle)
{
    rt::detail::set_parked_idle_timeout(50ms);
    // Taking every thread parked now makes them all park again under the short time-out.
    const std::size_t count = rt::detail::parked_threads() + 12;
    std::atomic<std::size_t> started{0};
    std::vector<rt::Task> tasks;
    std::vector<pid_t> tids(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        tasks.push_back(rt::spawn("at-once", [&, i] {
            tids[i] = gettid();
            ++started;
            // Each waits for all: tasks sharing a thread would never all start.
            const auto deadline = rt::Clock::now() + 5s;
            while (started.load() < count && rt::Clock::now() < deadline)
            {
                std::this_thread::sleep_for(1ms);
            }
        }));
    }
    for (rt::Task& task : tasks)
    {
        task.join();
    }
    EXPECT_EQ(started.load(), count);
    std::sort(tids.begin(), tids.end());
    EXPECT_EQ(std::adjacent_find(tids.begin(), tids.end()), tids.end()) << "two tasks on one thread";
    EXPECT_LE(rt::detail::parked_threads(), 8u);

    const auto deadline = rt::Clock::now() + 5s;
    while (rt::detail::parked_threads() > 0 && rt::Clock::now() < deadline)
    {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(rt::detail::parked_threads(), 0u);
    rt::detail::set_parked_idle_timeout(30s);
}

// Only a task's own run counts as its thread: once it has ended, its handle
// joins from the next task on that thread at once, while a task joining
// its own handle is refused as a thread joining itself is.
TEST(Task, a_handle_is_current_only_while_its_task_runs_on_the_thread)
{
    settle_parked();
    auto ended = rt::spawn("ended", [] {});
    wait_parked(1);
    ASSERT_TRUE(ended.ended());
    auto [tx, rx] = rt::oneshot<std::string>();
    auto holder = std::make_shared<rt::Task>();
    rt::Notify go;
    *holder = rt::spawn("next", [&, holder, tx = std::move(tx)]() mutable {
        (void)go.notified();
        std::string seen;
        seen += ended.is_current_thread() ? "ended-current " : "ended-not-current ";
        ended.join();
        seen += ended.joinable() ? "ended-joinable " : "ended-joined ";
        seen += holder->is_current_thread() ? "own-current " : "own-not-current ";
        try
        {
            holder->join();
            seen += "own-joined";
        }
        catch (const std::system_error& e)
        {
            seen += e.code() == std::errc::resource_deadlock_would_occur ? "own-refused" : "own-other-error";
        }
        rt::hand_over(std::move(*holder));
        (void)tx.send(std::move(seen));
    });
    EXPECT_FALSE(holder->is_current_thread());
    go.notify_one();
    EXPECT_EQ(rx.recv_until(rt::Clock::now() + 5s).value(), "ended-not-current ended-joined own-current own-refused");
    rt::join_handed_over();
    EXPECT_EQ(rt::handed_over(), 0u);
}

// Parked threads, one a task ends only while the process exits, and threads
// that left by themselves: the exit neither hangs on them nor fails.
TEST(TaskDeathTest, the_process_exits_with_threads_parked_and_a_task_ending_in_the_exit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rt::detail::set_parked_idle_timeout(1ms);
            for (int i = 0; i < 3; ++i)
            {
                rt::spawn("left", [] {}).join();
            }
            std::this_thread::sleep_for(20ms);
            rt::detail::set_parked_idle_timeout(30s);
            std::vector<rt::Task> parked;
            for (int i = 0; i < 4; ++i)
            {
                parked.push_back(rt::spawn("parked", [] {}));
            }
            parked.clear();
            rt::hand_over(rt::spawn("late", [] { std::this_thread::sleep_for(50ms); }));
            std::fprintf(stderr, "exiting\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "exiting");
}

// Parked threads can be made to leave at once, and a task after them still runs.
TEST(Task, parked_threads_leave_on_request_and_tasks_start_after_that)
{
    rt::spawn("before", [] {}).join();
    wait_parked(1);
    EXPECT_GT(rt::detail::parked_threads(), 0u);
    rt::join_parked_threads();
    EXPECT_EQ(rt::detail::parked_threads(), 0u);
    ThreadSeen after;
    spawn_seeing("after", after).join();
    EXPECT_EQ(after.name, "after");
}

TEST(BlockingPool, answers_through_a_oneshot)
{
    rt::BlockingPool pool(2);
    auto reply = pool.spawn([] { return 6 * 7; });
    EXPECT_EQ(reply.recv_until(rt::Clock::now() + 5s).value(), 42);
    auto done = pool.spawn([] {});
    EXPECT_TRUE(done.recv_until(rt::Clock::now() + 5s).has_value());
}

std::atomic<int> failures{0};

TEST(BlockingPool, a_job_that_throws_leaves_its_reply_unanswered)
{
    rt::set_failure_hook([](std::string_view, std::string_view what) {
        if (what == "disk gone")
        {
            ++failures;
        }
    });
    rt::BlockingPool pool(1);
    auto reply = pool.spawn([]() -> int { throw std::runtime_error("disk gone"); });
    EXPECT_EQ(reply.recv_until(rt::Clock::now() + 5s).error(), rt::RecvError::Closed);
    auto after = pool.spawn([] { return 1; });
    EXPECT_EQ(after.recv_until(rt::Clock::now() + 5s).value(), 1) << "the worker survives the failure";
    rt::set_failure_hook(nullptr);
    EXPECT_EQ(failures.load(), 1);
}

TEST(BlockingPool, runs_queued_jobs_before_its_destruction_returns)
{
    std::atomic<int> ran{0};
    {
        rt::BlockingPool pool(1);
        for (int i = 0; i < 10; ++i)
        {
            (void)pool.spawn([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 10);
}

} // namespace

} // namespace task_test
