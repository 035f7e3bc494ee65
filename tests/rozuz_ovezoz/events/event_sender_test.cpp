/*
 * Drives an event sender over an unbounded channel, in both its forms: one hands a failure back to
 * the caller as text, the other logs it as a warning under a label and returns nothing.
 * Closed-channel cases end the receiver first and then send, while a log capture shows what was or
 * wasn't written. The remaining cases read the channel back to check that messages wait for a
 * receiver and keep their order, from one thread and from several.
 */
#include "rozuz_ovezoz/events/event_sender.hpp"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "runtime/channel.hpp"

namespace event_sender_test
{

namespace
{

namespace log = common::log;
using rozuz_ovezoz::events::event_sender::EventSender;
using rozuz_ovezoz::events::event_sender::send_event;
using rozuz_ovezoz::events::event_sender::try_send_event;

TEST(EventSender, try_send_on_a_closed_channel_returns_its_text_and_logs_nothing)
{
    log::ScopedCapture capture;
    auto [tx, rx] = rt::unbounded_channel<int>();
    EventSender<int> fishing{.sender = tx, .name = "fishing event"};
    {
        // Moving the receiver into a local of this block destroys it at the closing brace, so the
        // channel is closed before the send while `tx` is still alive.
        auto ended = std::move(rx);
    }
    auto sent = try_send_event(fishing, 1);
    ASSERT_FALSE(sent);
    // The text is the sender's name, then " send: ", then the channel's reason; the logging form
    // puts its label and a colon before the same text.
    EXPECT_EQ(sent.error(), "fishing event send: channel closed");
    EXPECT_TRUE(capture.records().empty());
}

TEST(EventSender, send_on_a_closed_channel_logs_the_label_and_the_error_once)
{
    log::ScopedCapture capture;
    auto [tx, rx] = rt::unbounded_channel<std::shared_ptr<int>>();
    EventSender<std::shared_ptr<int>> doctor{.sender = tx, .name = "doctor event"};
    {
        auto ended = std::move(rx);
    }
    auto message = std::make_shared<int>(1);
    // A weak pointer adds no owner, so it expires only if the failed send keeps no copy of the
    // message, in the channel or elsewhere.
    std::weak_ptr<int> watch = message;
    send_event(doctor, "sync_drivers", std::move(message));

    EXPECT_TRUE(watch.expired()); // released at once
    EXPECT_EQ(
        capture.records(),
        (std::vector<log::Record>{{
            log::Level::Warn,
            "rozuz_ovezoz::event_sender",
            "sync_drivers: doctor event send: channel closed",
        }}));
}

TEST(EventSender, with_warnings_off_a_failed_send_is_silent)
{
    log::ScopedCapture capture;
    // The current filters are copied, extended by one target and set again, so the rules for other
    // targets stay as they were.
    auto filters = log::filters();
    filters.targets.emplace_back("rozuz_ovezoz::event_sender", log::LevelFilter::Off);
    log::set_filters(filters);
    auto [tx, rx] = rt::unbounded_channel<int>();
    EventSender<int> doctor{.sender = tx, .name = "doctor event"};
    {
        auto ended = std::move(rx);
    }
    send_event(doctor, "heal-watch", 1);
    EXPECT_TRUE(capture.records().empty());
}

TEST(EventSender, messages_sent_before_the_driver_receives_wait_and_arrive_in_order)
{
    log::ScopedCapture capture;
    auto [tx, rx] = rt::unbounded_channel<int>();
    EventSender<int> loadout{.sender = tx, .name = "loadout event"};
    // The copy feeds the same channel as the original, which is why its 3 must arrive after 0, 1
    // and 2.
    EventSender<int> copy = loadout;
    for (int i = 0; i < 3; ++i)
    {
        send_event(loadout, "loadout: poke", i);
    }
    ASSERT_TRUE(try_send_event(copy, 3));

    std::vector<int> got;
    // `tx` is still open here, so the loop relies on `try_recv` giving nothing once the queue is
    // empty instead of waiting for more.
    while (auto message = rx.try_recv())
    {
        got.push_back(*message);
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(capture.records().empty());
}

TEST(EventSender, each_sender_s_messages_keep_their_order_among_concurrent_senders)
{
    auto [tx, rx] = rt::unbounded_channel<std::pair<int, int>>();
    EventSender<std::pair<int, int>> mine{.sender = tx, .name = "mine event"};
    constexpr int SENDERS = 4;
    constexpr int EACH = 500;
    std::vector<std::thread> threads;
    for (int s = 0; s < SENDERS; ++s)
    {
        // `s` is captured by value because the loop changes it while the threads run; `mine` is
        // shared by reference, so one sender object is used from four threads at once.
        threads.emplace_back([&, s] {
            for (int i = 0; i < EACH; ++i)
            {
                send_event(mine, "mine scan: walk", std::pair{s, i});
            }
        });
    }
    // `next[s]` is the index due from sender `s`. Pairs (0,0), (2,0), (0,1) pass, as senders may
    // interleave freely, but (0,1) before (0,0) fails.
    std::vector<int> next(SENDERS, 0);
    // The loop ends by count, 4 * 500 = 2000 messages, since the open `tx` means the channel never
    // reports its end.
    for (int received = 0; received < SENDERS * EACH; ++received)
    {
        auto message = rx.recv();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->second, next[message->first]) << "sender " << message->first;
        next[message->first] = message->second + 1;
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
}

} // namespace

} // namespace event_sender_test
