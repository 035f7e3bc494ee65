/*
 * Checks the blocking primitives built on permits: a notifier that stores at most one, a counting
 * semaphore and a lock that can be released from another thread. Waits end on a permit, a deadline
 * or a stop.
 */
#include "runtime/sync.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace runtime_sync_test
{

namespace
{

using namespace std::chrono_literals;

TEST(Notify, stores_one_permit_for_a_later_wait)
{
    rt::Notify notify;
    notify.notify_one();
    notify.notify_one(); // a second one adds nothing
    EXPECT_TRUE(notify.notified_until(rt::Clock::now() + 1s));
    EXPECT_FALSE(notify.notified_until(rt::Clock::now() + 20ms));
}

TEST(Notify, wakes_a_waiter_and_a_stop_ends_the_wait)
{
    rt::Notify notify;
    std::thread poke([&] {
        std::this_thread::sleep_for(20ms);
        notify.notify_one();
    });
    EXPECT_TRUE(notify.notified_until(rt::Clock::now() + 5s));
    poke.join();

    rt::StopSource stop;
    stop.request_stop();
    // The earlier wait used up the only permit, so the stop alone decides the result.
    EXPECT_FALSE(notify.notified(stop.get_token()));
}

TEST(Semaphore, never_lets_more_holders_in_than_permits)
{
    rt::Semaphore semaphore(2);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
            {
                // The permit goes back at the end of each round, after the count is lowered, so
                // the count never includes a thread without a permit.
                auto permit = semaphore.acquire();
                ASSERT_TRUE(permit.has_value());
                int now = ++inside;
                int seen = most.load();
                // Raises the maximum without losing a higher one: a failed exchange reloads seen,
                // and the loop ends once seen is at least now.
                while (now > seen && !most.compare_exchange_weak(seen, now))
                {}
                std::this_thread::yield();
                --inside;
            }
        });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(semaphore.available(), 2u);
}

TEST(OnePermitLock, is_held_across_threads_and_refuses_a_second_taker)
{
    rt::OnePermitLock lock;
    auto held = lock.try_lock();
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(lock.is_locked());
    EXPECT_FALSE(lock.try_lock().has_value());
    EXPECT_FALSE(lock.lock_until(rt::Clock::now() + 20ms).has_value());
    // The permit is released on a thread that did not take it, which a std::mutex would not allow.
    std::thread release([permit = std::move(*held)]() mutable { auto gone = std::move(permit); });
    release.join();
    EXPECT_TRUE(lock.lock_until(rt::Clock::now() + 1s).has_value());
}

} // namespace

} // namespace runtime_sync_test
