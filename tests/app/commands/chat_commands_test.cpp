// The live chat commands through the real dispatcher: what each puts on the
// chat driver's channel, the driver's answers to a sent line as the command
// gives them, the refusals, and the player-information query.

#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/engine/channels.hpp"
#include "rozuz_ovezoz/plugins/chat/command.hpp"

namespace
{

using dispatch_fixture::EngineFixture;
namespace rc = rozuz_ovezoz::plugins::chat;

class ChatCommands : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        (void)driver();
    }

    rt::Receiver<rc::ChatCommand>& driver()
    {
        if (!receiver)
        {
            receiver = rozuz_ovezoz::engine::channels::try_take_receiver(context().chat->commands);
            // What the engine's start pushed (the fast roster setting) is not the test's.
            while (receiver->try_recv())
            {}
        }
        return *receiver;
    }

    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        while (auto command = driver().try_recv())
        {
            if (const auto* refresh = std::get_if<rc::command::Refresh>(&*command))
            {
                out.push_back(refresh->coalesce ? "refresh coalesced" : "refresh");
            }
            else if (std::holds_alternative<rc::command::PollNow>(*command))
            {
                out.push_back("poll now");
            }
            else
            {
                out.push_back("other");
            }
        }
        return out;
    }

    std::optional<rt::Receiver<rc::ChatCommand>> receiver;
};

TEST_F(ChatCommands, refreshes_go_to_the_driver_and_answer_null)
{
    struct Case
    {
        std::string command;
        nlohmann::json args;
        std::string answer;
        std::vector<std::string> taken;
    };

    const std::vector<Case> cases{
        {"refresh_chat_userlist", nlohmann::json::object(), "ok: null", {"refresh"}},
        {"refresh_chat_userlist", {{"coalesce", nullptr}}, "ok: null", {"refresh"}},
        {"refresh_chat_userlist", {{"coalesce", false}}, "ok: null", {"refresh"}},
        {"refresh_chat_userlist", {{"coalesce", true}}, "ok: null", {"refresh coalesced"}},
        {"refresh_chat_userlist",
         {{"coalesce", "yes"}},
         "error: invalid args `coalesce` for command `refresh_chat_userlist`: expected a boolean",
         {}},
        {"refresh_chat", nlohmann::json::object(), "ok: null", {"poll now"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args.dump();
        EXPECT_EQ(taken(), c.taken) << c.command << " " << c.args.dump();
    }
}

TEST_F(ChatCommands, a_closed_channel_names_the_command)
{
    {
        auto gone = std::move(driver());
    }
    EXPECT_EQ(call("refresh_chat_userlist"), "error: chat refresh command: chat send: channel closed");
    EXPECT_EQ(call("refresh_chat"), "error: chat poll-now command: chat send: channel closed");
    EXPECT_EQ(call("send_chat_message", {{"text", "привет"}}), "error: chat command send: channel closed");
}

TEST_F(ChatCommands, a_sent_line_answers_what_the_driver_answered)
{
    struct Case
    {
        std::string name;
        std::optional<rc::SendResult> reply; // none: dropped unanswered
        std::string answer;
    };

    const std::vector<Case> cases{
        {"sent", rc::SendResult{}, "ok: null"},
        {"refused", rc::SendResult(std::unexpected(std::string("не авторизован"))), "error: не авторизован"},
        {"dropped", std::nullopt, "error: chat driver dropped the send reply"},
    };
    for (const auto& c : cases)
    {
        std::string text;
        std::thread fake([&] {
            auto command = driver().recv_until(rt::Clock::now() + std::chrono::seconds(10));
            ASSERT_TRUE(command.has_value());
            auto* send = std::get_if<rc::command::Send>(&*command);
            ASSERT_NE(send, nullptr);
            text = send->text;
            if (c.reply)
            {
                (void)send->reply.send(*c.reply);
            }
        });
        EXPECT_EQ(call("send_chat_message", {{"text", "  Привет 🙂 "}}), c.answer) << c.name;
        fake.join();
        EXPECT_EQ(text, "  Привет 🙂 ") << c.name << ": passed on unchanged";
    }
    EXPECT_EQ(
        call("send_chat_message"),
        "error: invalid args `text` for command `send_chat_message`: command send_chat_message missing required key "
        "text");
}

TEST_F(ChatCommands, the_player_query_is_the_games_encoding_of_the_nick)
{
    EXPECT_EQ(call("pinfo_query", {{"nick", "a_b-c.d e"}}), "ok: \"a_b-c.d%20e\"");
    EXPECT_EQ(call("pinfo_query", {{"nick", "Ёжик 2"}}), "ok: \"%A8%E6%E8%EA%202\"");
    EXPECT_EQ(call("pinfo_query", {{"nick", "☺"}}), "ok: \"%26%239786%3B\"");
}

} // namespace
