/*
 * Exercises a watch channel, where receivers learn of the latest value rather than of each send.
 * Values go in through the transmitter; a receiver polls has_changed, or blocks in changed or
 * changed_until, and reads with borrow or borrow_and_update. Once the transmitter is gone, waiting
 * ends in Closed.
 */
#include "runtime/watch.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace watch_test
{

namespace
{

using namespace std::chrono_literals;

TEST(Watch, a_receiver_sees_the_latest_value_and_its_change_flag)
{
    auto [tx, rx] = rt::watch_channel<int>(1);
    EXPECT_FALSE(rx.has_changed());
    ASSERT_TRUE(tx.send(2).has_value());
    ASSERT_TRUE(tx.send(3).has_value());
    EXPECT_TRUE(rx.has_changed());
    EXPECT_EQ(rx.borrow_and_update(), 3);
    EXPECT_FALSE(rx.has_changed());
}

TEST(Watch, an_equal_value_sent_again_wakes_nobody)
{
    auto [tx, rx] = rt::watch_channel<std::string>("a");
    EXPECT_TRUE(tx.send_if_changed("b"));
    ASSERT_TRUE(rx.changed_until(rt::Clock::now() + 1s).has_value());
    EXPECT_FALSE(tx.send_if_changed("b"));
    // The successful wait above already marked "b" as seen; otherwise this one would return at
    // once instead of timing out.
    EXPECT_EQ(rx.changed_until(rt::Clock::now() + 30ms).error(), rt::RecvError::Timeout);
}

TEST(Watch, changed_wakes_on_a_send_from_another_thread)
{
    auto [tx, rx] = rt::watch_channel<int>(0);
    std::thread sender([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        (void)tx.send(9);
    });
    // The lambda owns tx, so the sender may already be gone when this looks; the unseen 9 must
    // still win over Closed.
    ASSERT_TRUE(rx.changed_until(rt::Clock::now() + 5s).has_value());
    EXPECT_EQ(rx.borrow(), 9);
    sender.join();
}

TEST(Watch, receivers_see_the_sender_go)
{
    auto [tx, rx] = rt::watch_channel<int>(0);
    auto second = rx;
    EXPECT_EQ(tx.receiver_count(), 2u);
    {
        auto gone = std::move(tx);
    }
    EXPECT_EQ(rx.changed().error(), rt::RecvError::Closed);
    EXPECT_EQ(second.changed().error(), rt::RecvError::Closed);
}

TEST(Watch, a_send_without_receivers_fails_but_keeps_the_value)
{
    auto tx = std::move(rt::watch_channel<int>(0).first); // its receiver goes with the pair
    EXPECT_EQ(tx.receiver_count(), 0u);
    EXPECT_FALSE(tx.send(4).has_value());
    EXPECT_EQ(tx.borrow(), 4);
}

} // namespace

} // namespace watch_test
