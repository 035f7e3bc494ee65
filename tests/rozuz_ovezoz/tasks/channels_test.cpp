/*
 * Pins down the channel that carries events to a receiver taken later, and the gate that holds
 * back repeated configurations. Events queue in the channel from its construction, and its
 * receiver can be taken once. When that receiver is gone, a send returns an error that starts with
 * the channel's name.
 */
#include "rozuz_ovezoz/tasks/channels.hpp"

#include <string>

#include <gtest/gtest.h>

namespace channels_test
{

namespace
{

namespace ch = rozuz_ovezoz::tasks::channels;

TEST(DriverChannel, delivers_what_was_sent_before_its_receiver_was_taken)
{
    ch::DriverChannel<int> channel("doctor event");
    ASSERT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(channel.sender, 1));
    ASSERT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(channel.sender, 2));
    auto receiver = ch::take_receiver(channel, "doctor init runs once");
    EXPECT_EQ(receiver.try_recv(), 1);
    EXPECT_EQ(receiver.try_recv(), 2);
}

// The first receiver is a temporary, already destroyed when the second take runs; the channel
// still gives out no other.
TEST(DriverChannel, hands_out_its_receiver_once)
{
    ch::DriverChannel<int> channel("bliss event");
    EXPECT_TRUE(ch::try_take_receiver(channel).has_value());
    EXPECT_FALSE(ch::try_take_receiver(channel).has_value());
}

TEST(DriverChannel, a_dropped_receiver_closes_the_channel_for_its_senders)
{
    ch::DriverChannel<int> channel("fishing event");
    {
        auto receiver = ch::take_receiver(channel, "fishing init runs once");
    }
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(channel.sender, 3);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "fishing event send: channel closed");
}

TEST(DriverChannelDeathTest, refuses_a_second_take_of_a_receiver)
{
    // This style runs the test again from its start in a child process, so the first take happens
    // there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ch::DriverChannel<int> channel("sequence command");
    (void)ch::take_receiver(channel, "sequences receiver taken once, at construction");
    EXPECT_DEATH(
        (void)ch::take_receiver(channel, "sequences receiver taken once, at construction"),
        "sequences receiver taken once, at construction");
}

// The gate compares with the last configuration that passed, not with all earlier ones: `a` passes
// again after `b`.
TEST(ConfigGate, passes_a_new_configuration_and_holds_back_an_equal_one)
{
    ch::ConfigGate<std::string> gate("config_gate.doctor");
    EXPECT_TRUE(ch::pass_gate(gate, std::string("a")));
    EXPECT_FALSE(ch::pass_gate(gate, std::string("a")));
    EXPECT_TRUE(ch::pass_gate(gate, std::string("b")));
    EXPECT_TRUE(ch::pass_gate(gate, std::string("a")));
}

} // namespace

} // namespace channels_test
