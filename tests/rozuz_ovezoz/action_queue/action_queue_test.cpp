/*
 * Runs the dispatcher inline over a real unbounded channel and checks what reaches each waiter
 * through its oneshot reply. Both tests end a channel by moving one half into a local of an inner
 * block, whose destructor closes that side: the sender's end lets the dispatcher return, the
 * receiver's end makes a send fail.
 */
#include "rozuz_ovezoz/action_queue/action_queue.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/ports_dispatch.hpp"

namespace action_queue_test
{

namespace
{

namespace aq = rozuz_ovezoz::action_queue;

TEST(ActionQueue, the_dispatcher_answers_barriers_in_arrival_order_and_ends_with_its_senders)
{
    common::log::ScopedCapture capture;
    auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
    std::vector<rt::OneshotReceiver<aq::ActionResult>> answers;
    for (const char* label : {"a", "b"})
    {
        auto [reply, answer] = rt::oneshot<aq::ActionResult>();
        ASSERT_TRUE(aq::enqueue_action(tx, aq::Barrier{.label = label, .reply = std::move(reply)}));
        answers.push_back(std::move(answer));
    }
    {
        // The moved-to sender dies at the closing brace, so the dispatcher finds the queue closed
        // after the two barriers and returns. With a sender still alive, the call below would
        // block this thread for good.
        auto closing = std::move(tx);
    }
    rozuz_ovezoz::engine::run_action_dispatcher(rozuz_ovezoz::engine::context::EngineContext{}, std::move(rx));
    for (auto& answer : answers)
    {
        auto got = answer.try_recv();
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->has_value());
    }
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "INFO rozuz_ovezoz::action_queue: action queue dispatcher started",
            "INFO rozuz_ovezoz::action_queue: action queue dispatcher: sender closed, exiting",
        }));
}

TEST(ActionQueue, a_send_to_a_gone_dispatcher_fails_with_the_channel_error)
{
    auto [tx, rx] = rt::unbounded_channel<aq::QueuedAction>();
    {
        auto gone = std::move(rx);
    }
    auto [reply, answer] = rt::oneshot<aq::ActionResult>();
    auto sent = aq::enqueue_action(tx, aq::Barrier{.label = "x", .reply = std::move(reply)});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "action queue send: channel closed");
    EXPECT_FALSE(answer.try_recv()) << "the dropped action's reply is dropped with it";
}

} // namespace

} // namespace action_queue_test
