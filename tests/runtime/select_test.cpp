#include "runtime/select.hpp"

#include <thread>
#include <vector>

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

// Senders on several channels wake one waiter in bursts, most of them while
// it is still on its way back from the wake before: none of those is lost, so
// each wait ends on a message and never on its deadline.
TEST(Select, bursts_of_wakes_from_several_senders_leave_no_message_unseen)
{
    constexpr int SENDERS = 4;
    constexpr int EACH = 2000;
    std::vector<rt::Receiver<int>> receivers;
    std::vector<std::thread> senders;
    for (int i = 0; i < SENDERS; ++i)
    {
        auto [tx, rx] = rt::unbounded_channel<int>();
        receivers.push_back(std::move(rx));
        senders.emplace_back([tx = std::move(tx)] {
            for (int n = 0; n < EACH; ++n)
            {
                (void)tx.send(n);
                if (n % 64 == 0)
                {
                    std::this_thread::yield();
                }
            }
        });
    }
    rt::Select select;
    for (auto& rx : receivers)
    {
        (void)select.add(rx.waitable());
    }
    int received = 0;
    int deadlines = 0;
    while (received < SENDERS * EACH && deadlines == 0)
    {
        const auto outcome = select.wait_until(rt::Clock::now() + 5s);
        if (outcome.kind != rt::WaitOutcome::Kind::Ready)
        {
            ++deadlines;
            continue;
        }
        // All of them: a channel whose sender is done stays ready, and the
        // lowest ready index would hide the others.
        for (auto& rx : receivers)
        {
            while (rx.try_recv())
            {
                ++received;
            }
        }
    }
    for (auto& sender : senders)
    {
        sender.join();
    }
    EXPECT_EQ(deadlines, 0);
    EXPECT_EQ(received, SENDERS * EACH);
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
