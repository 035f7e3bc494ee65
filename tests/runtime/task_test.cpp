#include "runtime/task.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>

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
