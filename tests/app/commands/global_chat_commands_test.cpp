// The cross-player chat's commands through the real dispatcher, the test
// playing the chat driver: what each puts on the driver's channel, how the
// driver's answers come back, and the refusals made before anything is sent.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace global_chat_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace rq = gc::requests;
namespace fr = gc::frames;
using nlohmann::json;

// Each test holds the receiving end of the chat's request channel, so a request stays there until
// the test reads it. Commands that wait for an answer go through `call_served`, which answers from
// a second thread while the command runs on the test's own. Commands that are refused early are
// called directly and then checked with `nothing_requested`.
class GlobalChatCommands : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The base set-up has to come first, since it makes the context the channel is taken from.
        // Without the receiver no test here can work, so a failure stops the test at once.
        receiver = rozuz_ovezoz::tasks::channels::try_take_receiver(context().global_chat->requests);
        ASSERT_TRUE(receiver);
    }

    // The call's answer while the driver's side answers each request with
    // `answer`, until `count` requests were served.
    template <class Answer>
    std::string call_served(const std::string& name, json args, int count, Answer answer)
    {
        // The command does not return until its reply is there, so the answering cannot share its
        // thread.
        std::thread driver([&] {
            for (int i = 0; i < count; ++i)
            {
                // The deadline keeps a command that sends fewer than `count` requests from hanging
                // the join below. The failed assertion then leaves only this lambda; the call on
                // the test's thread goes on to its own end.
                auto request = receiver->recv_until(rt::Clock::now() + std::chrono::seconds(20));
                ASSERT_TRUE(request) << "nothing was requested";
                answer(*request);
                // Requests are kept after their answer and pile up over several calls until a test
                // clears them, so a later call's request sits at a later index.
                served.push_back(std::move(*request));
            }
        });
        const std::string got = call(name, std::move(args));
        // After the join the test can read `served` without a lock, as the thread that filled it
        // has ended.
        driver.join();
        return got;
    }

    // The look does not wait, and a request it finds is taken out of the channel.
    [[nodiscard]] bool nothing_requested()
    {
        return !receiver->try_recv().has_value();
    }

    // Optional so that a test can drop the receiving end and close the channel under the commands.
    std::optional<rt::Receiver<rq::GlobalChatRequest>> receiver;
    std::vector<rq::GlobalChatRequest> served;
};

// Fits only requests that hold a `Post`: for another kind `std::get` throws, and on the driver's
// thread that ends the whole test program.
void answer_posted(rq::GlobalChatRequest& request)
{
    (void)std::get<rq::Post>(request).reply.send(rq::Reply<rq::Posted>{rq::Posted{}});
}

TEST_F(GlobalChatCommands, the_state_command_answers_the_initial_state)
{
    // `substr(4)` cuts off "ok: ". Both sides are parsed, so the order of the keys does not count
    // here.
    EXPECT_EQ(
        json::parse(call("get_global_chat_state").substr(4)),
        json::parse(
            R"({"available":false,"bannedUntil":null,"muted":false,"mutedUntil":null,"role":null,"roster":[],"status":"off","tradeEvery":null,"tradeReadyAt":null})"));
}

TEST_F(GlobalChatCommands, local_checks_refuse_before_anything_is_sent)
{
    struct Case
    {
        std::string name;
        json args;
        std::string expected_prefix;
    };

    // The first four fail on the type or value of an argument, the others on what is sent.
    // `%<Друг>` is a whisper prefix with no text behind it, so it counts as empty like the blanks
    // do. Trade is refused here for a public line; the whispers with `trade` set in the next test
    // do go out.
    const std::vector<Case> cases{
        {"global_chat_moderate", {{"action", "kick"}, {"nick", "N"}}, "error: invalid args `action`"},
        {"global_chat_moderate", {{"action", "mute"}, {"nick", "N"}, {"secs", -1}}, "error: invalid args `secs`"},
        {"get_global_chat_mod_log", {{"before", 1.5}}, "error: invalid args `before`"},
        {"global_chat_grant", {{"nick", "N"}, {"grant", "yes"}}, "error: invalid args `grant`"},
        {"global_chat_send", {{"text", "   "}}, "error: Пустое сообщение."},
        {"global_chat_send", {{"text", "%<Друг>"}}, "error: Пустое сообщение."},
        {"global_chat_send", {{"text", std::string(301, 'a')}}, "error: Сообщение слишком длинное."},
        {"global_chat_send", {{"text", "hi"}, {"trade", true}}, "error: Торговля в общем чате сейчас недоступна."},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(call(c.name, c.args).starts_with(c.expected_prefix)) << c.name << " " << c.args.dump();
        // Looked at after each case, so a stray request is blamed on the case that sent it.
        EXPECT_TRUE(nothing_requested()) << c.name << " " << c.args.dump();
    }
}

TEST_F(GlobalChatCommands, lines_go_out_as_their_frames)
{
    // Outer blanks are trimmed and the inner run shrinks to one space. A name in angle brackets
    // without the percent sign is plain text, so the line stays a public `Send`.
    EXPECT_EQ(call_served("global_chat_send", {{"text", "  <Друг>  привет  "}}, 1, answer_posted), "ok: null");
    ASSERT_EQ(served.size(), 1U);
    const auto& line = std::get<rq::Post>(served[0]).frame;
    ASSERT_TRUE(std::holds_alternative<fr::client::Send>(line));
    EXPECT_EQ(std::get<fr::client::Send>(line).text, "<Друг> привет");

    served.clear();
    // One line with two prefixes becomes two whispers, so the driver has two requests to serve.
    // They come in the order of the names, A and then B, each with the bare text, and the
    // zero-width space in front does not turn the line public.
    EXPECT_EQ(
        call_served("global_chat_send", {{"text", "\u200B%<A>%<B> тайна"}, {"trade", true}}, 2, answer_posted),
        "ok: null");
    ASSERT_EQ(served.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto& frame = std::get<rq::Post>(served[i]).frame;
        ASSERT_TRUE(std::holds_alternative<fr::client::Whisper>(frame));
        EXPECT_EQ(std::get<fr::client::Whisper>(frame).to, i == 0 ? "A" : "B");
        EXPECT_EQ(std::get<fr::client::Whisper>(frame).text, "тайна");
    }

    // A no-break or ideographic space ahead of the prefix keeps the line private.
    for (const std::string lead : {"\u00A0", "\u3000 \u200B"})
    {
        served.clear();
        EXPECT_EQ(call_served("global_chat_send", {{"text", lead + "%<A> тайна"}}, 1, answer_posted), "ok: null");
        ASSERT_EQ(served.size(), 1U);
        const auto& frame = std::get<rq::Post>(served[0]).frame;
        ASSERT_TRUE(std::holds_alternative<fr::client::Whisper>(frame)) << lead;
        EXPECT_EQ(std::get<fr::client::Whisper>(frame).to, "A");
    }
}

TEST_F(GlobalChatCommands, moderation_answers_come_back_as_the_driver_gives_them)
{
    // A reply holds either a value or a text; the text comes back to the caller word for word
    // behind "error: ".
    const auto refuse = [](rq::GlobalChatRequest& request) {
        (void)std::get<rq::Ask>(request).reply.send(rq::Reply<fr::ServerFrame>{std::string("Недостаточно прав.")});
    };
    EXPECT_EQ(
        call_served("global_chat_moderate", {{"action", "mute"}, {"nick", "N"}, {"reason", ""}}, 1, refuse),
        "error: Недостаточно прав.");
    // An empty reason reaches the driver as a present, empty text, while the missing `secs`
    // arrives as no value. The two must not be mixed up on the way.
    const auto& mod = std::get<rq::mod::Action>(std::get<rq::Ask>(served[0]).request);
    EXPECT_EQ(mod.action, fr::ModAction::Mute);
    EXPECT_EQ(mod.reason, std::optional<std::string>(""));
    EXPECT_EQ(mod.secs, std::nullopt);

    const auto log = [](rq::GlobalChatRequest& request) {
        fr::server::ModLog page;
        page.entries.push_back(
            fr::LogEntry{.n = 1, .at = 2, .by = "o", .action = fr::LogAction::Ban, .nick = "m", .secs = 60});
        page.more = true;
        (void)std::get<rq::Ask>(request).reply.send(rq::Reply<fr::ServerFrame>{fr::ServerFrame{page}});
    };
    EXPECT_EQ(
        call_served("get_global_chat_mod_log", {{"before", 0}}, 1, log),
        R"(ok: {"entries":[{"n":1,"at":2,"by":"o","action":"ban","nick":"m","secs":60}],"more":true})");
    // Zero is a real bound here and must not turn into "no bound". The index is 1 because `served`
    // still holds the mute request.
    EXPECT_EQ(std::get<rq::mod::Log>(std::get<rq::Ask>(served[1]).request).before, std::optional<std::uint64_t>(0));

    // Another frame kind than the one asked for.
    const auto ack = [](rq::GlobalChatRequest& request) {
        (void)std::get<rq::Ask>(request).reply.send(rq::Reply<fr::ServerFrame>{fr::ServerFrame{fr::server::Ack{}}});
    };
    // The same `Ack` fails one command and satisfies the next: the moderator state needs a frame
    // with data, while a grant only needs to be acknowledged.
    EXPECT_EQ(call_served("get_global_chat_mod_state", {}, 1, ack), "error: Сервер чата не ответил.");
    EXPECT_EQ(call_served("global_chat_grant", {{"nick", "N"}, {"grant", false}}, 1, ack), "ok: null");
    EXPECT_FALSE(std::get<rq::mod::Grant>(std::get<rq::Ask>(served[3]).request).grant);
}

TEST_F(GlobalChatCommands, a_gone_driver_means_no_connection)
{
    // Dropping the receiver closes the channel, so each send fails at once and no driver thread is
    // needed. The list covers a chat line as well as the requests that wait for a frame.
    receiver.reset();
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"global_chat_send", {{"text", "hi"}}},
             {"get_global_chat_mod_state", json::object()},
             {"global_chat_moderate", {{"action", "ban"}, {"nick", "N"}}},
         })
    {
        EXPECT_EQ(call(name, args), "error: Нет соединения с общим чатом.") << name;
    }
}

} // namespace

} // namespace global_chat_commands_test
