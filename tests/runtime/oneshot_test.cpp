/*
 * Checks a channel that carries a single answer, and that either end finds out when the other is
 * dropped. The ends are moved into threads that answer or drop them after a short sleep, while the
 * test thread waits with a generous deadline.
 */
#include "runtime/oneshot.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace oneshot_test
{

namespace
{

using namespace std::chrono_literals;

TEST(Oneshot, carries_one_answer_across_threads)
{
    auto [tx, rx] = rt::oneshot<int>();
    std::thread answer([tx = std::move(tx)]() mutable { ASSERT_TRUE(tx.send(42).has_value()); });
    EXPECT_EQ(rx.recv_until(rt::Clock::now() + 5s).value(), 42);
    answer.join();
}

TEST(Oneshot, sender_learns_that_the_receiver_is_gone)
{
    auto [tx, rx] = rt::oneshot<int>();
    EXPECT_FALSE(tx.is_closed());
    std::thread dropper([rx = std::move(rx)]() mutable {
        std::this_thread::sleep_for(20ms);
        auto gone = std::move(rx);
    });
    // Waits for the receiver to go rather than for a message, so a sender can give up work nobody
    // will collect.
    EXPECT_TRUE(tx.closed_until(rt::Clock::now() + 5s));
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(tx.send(1).has_value());
    dropper.join();
}

TEST(Oneshot, receiver_learns_that_the_sender_was_dropped_unanswered)
{
    auto [tx, rx] = rt::oneshot<int>();
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        auto gone = std::move(tx);
    });
    EXPECT_EQ(rx.recv_until(rt::Clock::now() + 5s).error(), rt::RecvError::Closed);
    dropper.join();
}

TEST(Oneshot, try_recv_tells_empty_from_closed)
{
    auto [tx, rx] = rt::oneshot<int>();
    EXPECT_EQ(rx.try_recv().error(), rt::TryRecvError::Empty);
    ASSERT_TRUE(tx.send(5).has_value());
    EXPECT_EQ(rx.try_recv().value(), 5);
    // Taking the answer uses the channel up: it reads as closed although the sender is still in
    // scope.
    EXPECT_EQ(rx.try_recv().error(), rt::TryRecvError::Closed);
}

} // namespace

} // namespace oneshot_test
