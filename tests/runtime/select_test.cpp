#include "runtime/select.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "runtime/channel.hpp"
#include "runtime/sync.hpp"

namespace select_test
{

namespace
{

using namespace std::chrono_literals;

TEST(Select, wakes_on_the_first_of_several_channels)
{
    auto [tx_a, rx_a] = rt::unbounded_channel<int>();
    auto [tx_b, rx_b] = rt::unbounded_channel<int>();
    rt::Notify notify;
    rt::Select select;
    auto a = select.add(rx_a.waitable());
    auto b = select.add(rx_b.waitable());
    auto n = select.add(notify);

    std::thread sender([tx = tx_b] {
        std::this_thread::sleep_for(20ms);
        (void)tx.send(5);
    });
    auto outcome = select.wait_until(rt::Clock::now() + 5s);
    sender.join();
    ASSERT_EQ(outcome.kind, rt::WaitOutcome::Kind::Ready);
    EXPECT_EQ(outcome.index, b);
    EXPECT_EQ(rx_b.try_recv().value(), 5);

    notify.notify_one();
    outcome = select.wait_until(rt::Clock::now() + 5s);
    ASSERT_EQ(outcome.kind, rt::WaitOutcome::Kind::Ready);
    EXPECT_EQ(outcome.index, n);
    EXPECT_TRUE(notify.try_take());
    (void)a;
}

TEST(Select, ends_on_its_deadline)
{
    auto [tx, rx] = rt::unbounded_channel<int>();
    rt::Select select;
    select.add(rx.waitable());
    auto start = rt::Clock::now();
    auto outcome = select.wait_until(start + 40ms);
    EXPECT_EQ(outcome.kind, rt::WaitOutcome::Kind::Deadline);
    EXPECT_GE(rt::Clock::now() - start, 40ms);
}

TEST(Select, reports_a_closed_channel_as_ready)
{
    auto [tx, rx] = rt::unbounded_channel<int>();
    rt::Select select;
    select.add(rx.waitable());
    {
        auto gone = std::move(tx);
    }
    EXPECT_EQ(select.wait_until(rt::Clock::now() + 1s).kind, rt::WaitOutcome::Kind::Ready);
    EXPECT_EQ(rx.try_recv().error(), rt::TryRecvError::Closed);
}

TEST(Interval, skips_missed_ticks)
{
    auto start = rt::Clock::now();
    rt::Interval interval(10ms, start);
    EXPECT_TRUE(interval.tick()); // the first tick is at once
    interval.advance(start + 55ms);
    EXPECT_GT(interval.next_deadline(), start + 55ms);
    EXPECT_LE(interval.next_deadline(), start + 65ms);
}

} // namespace

} // namespace select_test
