// The live chat commands through the real dispatcher: what each puts on the
// chat driver's channel, the driver's answers to a sent line as the command
// gives them, the refusals, and the player-information query.

#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/chat/records/command.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace chat_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
namespace rc = rozuz_ovezoz::plugins::chat;

// The test holds the receiving end of the chat channel and stands in for the driver, so a
// command's effect is read straight off the channel.
class ChatCommands : public EngineFixture
{
protected:
    // The receiver is taken before a test calls a command, because the first `driver()` call
    // throws away what is waiting. Left to the first `taken()`, it would discard the very command
    // under test. The base set-up goes first, as `driver()` needs the engine's context.
    void SetUp() override
    {
        EngineFixture::SetUp();
        (void)driver();
    }

    // Takes the receiver out of the engine on the first call and returns the same one afterwards,
    // so the channel is emptied of start-up commands just once.
    rt::Receiver<rc::ChatCommand>& driver()
    {
        if (!receiver)
        {
            receiver = rozuz_ovezoz::tasks::channels::try_take_receiver(context().chat->commands);
            // What the engine's start pushed (the fast roster setting) is not the test's.
            while (receiver->try_recv())
            {}
        }
        return *receiver;
    }

    // Empties the channel and names what was in it, in the order sent. It does not wait, which is
    // enough for commands that push before they answer. Each case of a table thus starts with an
    // empty channel.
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

    // Kept for the whole test: destroying the receiver closes the channel, and commands would then
    // fail with "channel closed".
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

    // A missing, null or false `coalesce` gives the same plain refresh. The wrong type is refused
    // before anything is sent, hence the empty list.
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
        // Moving the receiver into a local destroys it at the closing brace, which closes the
        // channel. The member still holds the moved-from object, so `driver()` must not be used
        // after this.
        auto gone = std::move(driver());
    }
    EXPECT_EQ(call("refresh_chat_userlist"), "error: chat refresh command: channel closed");
    EXPECT_EQ(call("refresh_chat"), "error: chat poll-now command: channel closed");
    EXPECT_EQ(call("send_chat_message", {{"text", "привет"}}), "error: chat command send: channel closed");
}

TEST_F(ChatCommands, a_sent_line_answers_what_the_driver_answered)
{
    struct Case
    {
        std::string name;
        // Two levels of outcome: an empty optional means that no reply is sent, while a
        // `SendResult` is a reply that itself reports success or an error.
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
            // The deadline keeps `join` from hanging if the command never reaches the channel.
            auto command = driver().recv_until(rt::Clock::now() + std::chrono::seconds(10));
            ASSERT_TRUE(command.has_value());
            auto* send = std::get_if<rc::command::Send>(&*command);
            ASSERT_NE(send, nullptr);
            text = send->text;
            // Without a reply the received command is destroyed when the lambda ends, and its
            // reply end with it; that is the "dropped" case.
            if (c.reply)
            {
                (void)send->reply.send(*c.reply);
            }
        });
        EXPECT_EQ(call("send_chat_message", {{"text", "  Привет 🙂 "}}), c.answer) << c.name;
        fake.join();
        // `text` is written by the other thread, so it may be read only after `join`.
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
    // The bytes are windows-1251, one per letter: Ё is A8, ж is E6. UTF-8 would give two for each.
    EXPECT_EQ(call("pinfo_query", {{"nick", "Ёжик 2"}}), "ok: \"%A8%E6%E8%EA%202\"");
    // The sign is not in windows-1251, so it becomes the character reference `&#9786;` (U+263A in
    // decimal), and then `&`, `#` and `;` are percent-encoded.
    EXPECT_EQ(call("pinfo_query", {{"nick", "☺"}}), "ok: \"%26%239786%3B\"");
}

} // namespace

namespace
{

// These commands find the archive folder by the character key in the cookie: `chat/<key>` holds
// the game's lines by month, `chat-global/<key>` the global ones by day.
class ChatHistoryCommands : public EngineFixture
{
protected:
    // Hands the jar a cookie line as a server's response would carry it; no request is made.
    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    void write(const std::string& relative, const std::string& text)
    {
        box.write("data/" + relative, text);
    }

    // One archive line. `text` and `ch` are pasted in unescaped, so they must not contain quotes
    // or backslashes. The closing newline lets calls be joined with `+`, and the place in the
    // file, from 0, is the `line` of a position.
    static std::string line(std::uint64_t ts, const std::string& text, const std::string& ch = "loc")
    {
        return R"({"ch":")" + ch + R"(","ts":)" + std::to_string(ts) + R"(,"n":null,"msg":")" + text + "\"}\n";
    }
};

// Midnight UTC on 1 March 2025 in milliseconds, so it belongs in both `2025-03.jsonl` and
// `2025-03-01.jsonl`.
constexpr std::uint64_t MAR_2025 = 1'740'787'200'000;
constexpr std::string_view EMPTY_PAGE = R"({"messages":[],"cursor":null,"hasMore":false})";

TEST_F(ChatHistoryCommands, without_a_usable_key_answers_are_empty_and_nothing_is_deleted)
{
    // Archives under the refused key really exist, in a folder and as a single file, so a command
    // that took `a.b` as a key would show or delete something.
    write("chat/a.b/2025-03.jsonl", line(MAR_2025, "x"));
    write("chat/a.b.jsonl", line(MAR_2025, "x"));
    const nlohmann::json anchor{{"archive", "game"}, {"file", "2025-03"}, {"line", 0}};
    // The empty value comes first, while the jar has no cookie yet. The other two are present but
    // unusable as keys, one for its dot and one for its backslash.
    for (const std::string cookie : {"", "a.b", "a\\b"})
    {
        if (!cookie.empty())
        {
            set_cookie(cookie);
        }
        EXPECT_EQ(call("get_chat_history", {{"perChannel", 5}}), "ok: []") << cookie;
        EXPECT_EQ(
            call("search_chat_history", {{"query", nlohmann::json::object()}, {"limit", 5}}),
            "ok: " + std::string(EMPTY_PAGE))
            << cookie;
        EXPECT_EQ(
            call("chat_history_newer", {{"cursor", nlohmann::json::object()}, {"limit", 5}, {"skipMasked", false}}),
            "ok: " + std::string(EMPTY_PAGE))
            << cookie;
        EXPECT_EQ(
            call(
                "chat_history_around",
                {{"anchor", anchor}, {"ts", MAR_2025}, {"before", 5}, {"after", 5}, {"skipMasked", false}}),
            "ok: {\"older\":" + std::string(EMPTY_PAGE) + ",\"newer\":" + std::string(EMPTY_PAGE) + "}")
            << cookie;
        EXPECT_EQ(call("clear_chat_history"), "ok: null") << cookie;
        EXPECT_EQ(call("clear_global_chat_history"), "ok: null") << cookie;
    }
    EXPECT_TRUE(std::filesystem::exists(box.path("data/chat/a.b/2025-03.jsonl")));
    EXPECT_TRUE(std::filesystem::exists(box.path("data/chat/a.b.jsonl")));
}

TEST_F(ChatHistoryCommands, arguments_are_read_in_order_and_refused_with_the_readers_words)
{
    struct Case
    {
        std::string command;
        nlohmann::json args;
        std::string answer;
    };

    // Where two arguments are wrong, as `query` and `limit` in the third case, the first one read
    // is reported. A cursor may be written as a sequence of up to 4 elements, so an empty one
    // passes and the error moves on to `skipMasked`; an anchor must be a map.
    const std::vector<Case> cases{
        {"get_chat_history",
         nlohmann::json::object(),
         "error: invalid args `perChannel` for command `get_chat_history`: command get_chat_history missing required "
         "key perChannel"},
        {"get_chat_history",
         {{"perChannel", -1}},
         "error: invalid args `perChannel` for command `get_chat_history`: invalid value: integer `-1`, expected an "
         "integer from 0 to 18446744073709551615"},
        {"search_chat_history",
         {{"query", {{"from", -1}}}, {"limit", "x"}},
         "error: invalid args `query` for command `search_chat_history`: invalid value: integer `-1`, expected an "
         "integer from 0 to 18446744073709551615"},
        {"search_chat_history",
         {{"query", {{"channels", {"Loc"}}}}, {"limit", 5}},
         "error: invalid args `query` for command `search_chat_history`: unknown variant `Loc`, expected one of "
         "`loc`, `party`, `clan`, `whisper`, `trade`, `system`, `client`, `global`, `global_whisper`, `global_trade`"},
        {"search_chat_history",
         {{"query", nlohmann::json::object()}, {"cursor", {nullptr, nullptr, false, false, true}}, {"limit", 5}},
         "error: invalid args `cursor` for command `search_chat_history`: invalid length 5, expected at most 4 "
         "elements"},
        {"chat_history_newer",
         {{"cursor", nullptr}, {"limit", "x"}},
         "error: invalid args `cursor` for command `chat_history_newer`: invalid type: null, expected a record (a map "
         "or a sequence)"},
        {"chat_history_newer",
         {{"cursor", nlohmann::json::array()}, {"limit", 5}},
         "error: invalid args `skipMasked` for command `chat_history_newer`: command chat_history_newer missing "
         "required key skipMasked"},
        {"chat_history_around",
         {{"anchor", {"game", "2025-03", 0}}},
         "error: invalid args `anchor` for command `chat_history_around`: invalid type: a sequence, expected a map"},
        {"chat_history_around",
         {{"anchor", {{"archive", "game"}, {"file", "2025-03"}, {"line", 0}}}, {"ts", 1}, {"before", 1.5}},
         "error: invalid args `before` for command `chat_history_around`: invalid type: floating point `1.5`, "
         "expected an integer from 0 to 18446744073709551615"},
    };
    // No cookie is set here. Valid arguments would get empty answers, as in the test above, so the
    // errors show that arguments are read before the key matters.
    for (const auto& c : cases)
    {
        EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args.dump();
    }
}

TEST_F(ChatHistoryCommands, pages_of_a_character_and_the_clearings)
{
    set_cookie("Tor1");
    write("chat/Tor1/2025-03.jsonl", line(MAR_2025, "one") + line(MAR_2025 + 2, "three"));
    // By time this line falls between the two game lines, so a correct page has to merge both
    // archives.
    write("chat-global/Tor1/2025-03-01.jsonl", line(MAR_2025 + 1, "two", "global"));
    // The limit of 2 picks the newest lines, "two" and "three", and lists them oldest first. For
    // each archive the cursor names the oldest line already given.
    const std::string first = call("search_chat_history", {{"query", nlohmann::json::object()}, {"limit", 2}});
    EXPECT_EQ(
        call("search_chat_history", {{"query", nlohmann::json::object()}, {"cursor", nullptr}, {"limit", 2}}),
        first)
        << "a null cursor is the start cursor";
    EXPECT_EQ(
        first,
        "ok: "
        R"({"messages":[{"ch":"global","ts":1740787200001,"n":null,"msg":"two","pos":{"archive":"global",)"
        R"("file":"2025-03-01","line":0}},{"ch":"loc","ts":1740787200002,"n":null,"msg":"three","pos":)"
        R"({"archive":"game","file":"2025-03","line":1}}],"cursor":{"game":{"file":"2025-03","line":1},)"
        R"("global":{"file":"2025-03-01","line":0},"gameDone":false,"globalDone":true},"hasMore":true})")
        << "the global side brought fewer lines than the limit and gave them all";
    // `substr(4)` cuts off the leading "ok: ", leaving plain JSON.
    const auto cursor = nlohmann::json::parse(first.substr(4))["cursor"];
    // A limit of 0 still gives one line. The game side filled that limit, so it is not marked done
    // and `hasMore` stays true, although "one" is the oldest line there is.
    EXPECT_EQ(
        call("search_chat_history", {{"query", nlohmann::json::object()}, {"cursor", cursor}, {"limit", 0}}),
        "ok: "
        R"({"messages":[{"ch":"loc","ts":1740787200000,"n":null,"msg":"one","pos":{"archive":"game",)"
        R"("file":"2025-03","line":0}}],"cursor":{"game":{"file":"2025-03","line":0},)"
        R"("global":{"file":"2025-03-01","line":0},"gameDone":false,"globalDone":true},"hasMore":true})");
    // The count applies to each channel: `loc` gives "three" and leaves "one" out. These lines
    // carry no `pos`.
    EXPECT_EQ(
        call("get_chat_history", {{"perChannel", 1}}),
        "ok: "
        R"([{"ch":"global","ts":1740787200001,"n":null,"msg":"two"},)"
        R"({"ch":"loc","ts":1740787200002,"n":null,"msg":"three"}])");
    // Here 0 does mean none, unlike the limit of a search.
    EXPECT_EQ(call("get_chat_history", {{"perChannel", 0}}), "ok: []");

    const std::string oldest =
        call("chat_history_newer", {{"cursor", nlohmann::json::object()}, {"limit", 1}, {"skipMasked", false}});
    EXPECT_EQ(
        oldest,
        "ok: "
        R"({"messages":[{"ch":"loc","ts":1740787200000,"n":null,"msg":"one","pos":{"archive":"game",)"
        R"("file":"2025-03","line":0}}],"cursor":{"game":{"file":"2025-03","line":1},"global":null,)"
        R"("gameDone":false,"globalDone":false},"hasMore":true})");
    const auto handed_out = nlohmann::json::parse(oldest.substr(4))["cursor"];

    EXPECT_EQ(call("clear_chat_history"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(box.path("data/chat/Tor1")));
    EXPECT_EQ(
        call("chat_history_newer", {{"cursor", handed_out}, {"limit", 5}, {"skipMasked", true}}),
        "ok: "
        R"({"messages":[{"ch":"global","ts":1740787200001,"n":null,"msg":"two","pos":{"archive":"global",)"
        R"("file":"2025-03-01","line":0}}],"cursor":null,"hasMore":false})")
        << "a cursor handed out before still reads: no game lines, the global ones are still there";
    // Each clearing removes its own archive: the global folder outlived the first one, as the page
    // above shows.
    EXPECT_EQ(call("clear_global_chat_history"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(box.path("data/chat-global/Tor1")));
}

} // namespace

} // namespace chat_commands_test
