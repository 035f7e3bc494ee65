/*
 * Checks the unbounded channel from both ends: messages arrive in the order each sender sent them,
 * and each side learns when the other is gone. Closing is done by moving an end into a variable of
 * an inner scope, whose closing brace destroys it while the moved-from name lives on. Blocking
 * receives are ended by a message, the last sender leaving, a deadline or a stop, and each reason
 * has its own error.
 */
#include "runtime/channel.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace channel_test
{

namespace
{

using namespace std::chrono_literals;

TEST(Channel, delivers_in_sending_order)
{
    auto [tx, rx] = rt::unbounded_channel<int>();
    std::thread producer([tx = tx] {
        for (int i = 0; i < 1000; ++i)
        {
            ASSERT_TRUE(tx.send(i).has_value());
        }
    });
    for (int i = 0; i < 1000; ++i)
    {
        auto got = rx.recv();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, i);
    }
    producer.join();
}

TEST(Channel, keeps_per_sender_order_among_many_senders)
{
    auto [tx, rx] = rt::unbounded_channel<std::pair<int, int>>();
    constexpr int SENDERS = 4;
    constexpr int EACH = 500;
    std::vector<std::thread> producers;
    for (int s = 0; s < SENDERS; ++s)
    {
        producers.emplace_back([tx = tx, s] {
            for (int i = 0; i < EACH; ++i)
            {
                (void)tx.send({s, i});
            }
        });
    }
    // Holds the next number expected from each sender. Senders may interleave freely: (0,0),
    // (2,0), (0,1) passes, but (0,1) before (0,0) fails.
    std::vector<int> next(SENDERS, 0);
    for (int n = 0; n < SENDERS * EACH; ++n)
    {
        auto got = rx.recv();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->second, next[got->first]++);
    }
    for (auto& p : producers)
    {
        p.join();
    }
}

TEST(Channel, holds_messages_sent_before_the_receiver_is_taken)
{
    auto [tx, rx] = rt::unbounded_channel<std::string>();
    ASSERT_TRUE(tx.send("early").has_value());
    rt::Receiver<std::string> owner = std::move(rx); // the driver takes its receiver later
    auto got = owner.recv_until(rt::Clock::now() + 1s);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "early");
}

TEST(Channel, fails_a_send_once_the_receiver_is_gone)
{
    auto [tx, rx] = rt::unbounded_channel<std::shared_ptr<int>>();
    {
        auto dropped = std::move(rx);
    }
    auto message = std::make_shared<int>(7);
    // A weak pointer sees the message without keeping it alive. As the test moves its own pointer
    // away, expiry proves that the channel kept no copy.
    std::weak_ptr<int> watch = message;
    auto sent = tx.send(std::move(message));
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(rt::SendError::text(), "channel closed");
    EXPECT_TRUE(watch.expired()) << "the refused message is released at once";
    EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, releases_queued_messages_when_the_receiver_goes)
{
    auto [tx, rx] = rt::unbounded_channel<std::shared_ptr<int>>();
    auto message = std::make_shared<int>(1);
    std::weak_ptr<int> watch = message;
    ASSERT_TRUE(tx.send(std::move(message)).has_value());
    {
        auto dropped = std::move(rx);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(Channel, drains_then_reports_closed_after_the_last_sender)
{
    auto [tx, rx] = rt::unbounded_channel<int>();
    // The copy counts as a sender of its own, so the channel closes only after both are gone.
    auto second = tx;
    ASSERT_TRUE(tx.send(1).has_value());
    {
        auto gone = std::move(tx);
    }
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(rx.try_recv().error(), rt::TryRecvError::Empty) << "one sender is still alive";
    {
        auto gone = std::move(second);
    }
    EXPECT_EQ(rx.recv().error(), rt::RecvError::Closed);
}

TEST(Channel, wakes_a_waiting_receiver_when_the_last_sender_drops)
{
    auto [tx, rx] = rt::unbounded_channel<int>();
    // The closure takes over the only sender, so its thread alone decides when the channel closes.
    // The lambda must be mutable to move the sender out again.
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        auto gone = std::move(tx);
    });
    // The deadline is a backstop: a missed wake would show up as Timeout instead of hanging the
    // test.
    EXPECT_EQ(rx.recv_until(rt::Clock::now() + 5s).error(), rt::RecvError::Closed);
    dropper.join();
}

TEST(Channel, recv_until_times_out_and_stop_ends_the_wait)
{
    auto [tx, rx] = rt::unbounded_channel<int>();
    auto start = rt::Clock::now();
    // The sender is still alive here, so the result is Timeout and not Closed.
    EXPECT_EQ(rx.recv_until(start + 30ms).error(), rt::RecvError::Timeout);
    EXPECT_GE(rt::Clock::now() - start, 30ms);

    rt::StopSource stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // No deadline is given and nothing is sent, so only the stop can end this wait.
    EXPECT_EQ(rx.recv(stop.get_token()).error(), rt::RecvError::Stopped);
    stopper.join();
}

} // namespace

} // namespace channel_test
