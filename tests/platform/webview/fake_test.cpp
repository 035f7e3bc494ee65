/*
 * Checks the fake webview host against the behaviour expected of the real window. The fixture
 * starts a new host for each test with two echoing handlers: one answers a request with its URI,
 * the other answers a command with its arguments. Expected values therefore follow directly from
 * the input.
 */
#include "platform/webview/fake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log.hpp"

namespace fake_test
{

namespace
{

using namespace platform::webview;
using nlohmann::json;

class FakeFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host_
                        .start(Handlers{
                            .scheme =
                                [](Request request, Responder responder) {
                                    responder.respond(Response{.status = 200, .headers = {}, .body = request.uri});
                                },
                            .command =
                                [this](std::string name, json args, CommandReply reply) {
                                    calls_.push_back(name);
                                    reply.resolve(std::move(args));
                                },
                        })
                        .has_value());
    }

    fake::FakeHost host_;
    // Names of commands that reached the handler; staying empty proves a message was refused
    // before dispatch.
    std::vector<std::string> calls_;
};

TEST_F(FakeFixture, serves_requests_and_commands_of_the_front_end)
{
    EXPECT_EQ(host_.get(Origin::Content, "/pl.php?x").body, "vivovir://game.localhost/pl.php?x");
    EXPECT_EQ(host_.get(Origin::FrontEnd, "/__app/").body, "vivovir://localhost/__app/");
    EXPECT_EQ(host_.invoke("echo", {{"a", 1}}), (CommandResult{json{{"a", 1}}}));
}

TEST_F(FakeFixture, refuses_messages_as_the_window_does)
{
    common::log::ScopedCapture log;
    EXPECT_EQ(host_.post_message(json{{"kind", "invoke"}, {"name", "echo"}}).error(), "bridge message refused");
    // From here the view is the reason for refusal: the same call succeeds while the front end
    // shows. The caller gets one error text for both cases, so only the log tells them apart.
    host_.set_shows_front_end(false);
    EXPECT_EQ(host_.invoke("echo").error(), "bridge message refused");
    EXPECT_TRUE(calls_.empty());
    EXPECT_THAT(
        log.lines(),
        testing::ElementsAre(
            "WARN platform::webview: bridge: message refused: no token",
            "WARN platform::webview: bridge: message refused: the view does not "
            "show the front end"));
}

TEST_F(FakeFixture, hands_emitted_events_to_the_front_ends_poll)
{
    ASSERT_TRUE(host_.emit("page:changed", {{"kind", "map"}}));
    EXPECT_EQ(host_.take_events(), json::parse(R"([{"event":"page:changed","payload":{"kind":"map"}}])"));
    // The first take emptied the queue, which the poll below relies on.
    EXPECT_EQ(host_.take_events(), json::array());
    // Carries the secret, so a missing token cannot be why no answer comes within 1 ms.
    auto poll = host_.post_message(json{{"kind", "events"}, {"token", host_.secret()}}, std::chrono::milliseconds(1));
    EXPECT_FALSE(poll.has_value()) << "a poll waits while no event is there";
}

} // namespace

} // namespace fake_test
