/*
 * Feeds the reader scripts as the game's chat frame would answer and checks the messages, the last
 * id, the navigation directives and the wake-ups that come out. Each read() uses the same
 * ChatDriverState, so the tests depend on what earlier reads left in it, such as the backlog flag
 * and the last directive. Messages pass on into the real pipeline over the shared fixture and are
 * checked through its events.
 */
#include "rozuz_ovezoz/plugins/chat/reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline_fixture.hpp"

namespace reader_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::chat::reader;

struct ChatScriptReader : ::testing::Test
{
    test_support::PipelineFixture fixture;
    ChatDriverState state;
    int reloads = 0;
    int wakes = 0;

    ReaderPorts ports()
    {
        // The nick decides which lines count as the player's own, and the domain decides which
        // absolute addresses may be followed. The reload and wake ports just count their calls.
        return ReaderPorts{
            .pipeline = fixture.ports(),
            .own_nick = [] { return std::optional<std::string>("Лесник"); },
            .wake_bliss = [this] { ++wakes; },
            .reload_main_page = [this] { ++reloads; },
            .game_domain = "game.example",
        };
    }

    // The tests are written in UTF-8, while the reader expects the bytes of windows-1251, so the
    // script is encoded first.
    void read(const std::string& utf8)
    {
        read_chat_script(state, ports(), common::cp1251::encode(utf8));
    }

    std::size_t navigations() const
    {
        return fixture.events_named("chat:navigate").size();
    }
};

TEST_F(ChatScriptReader, messages_go_through_the_pipeline_in_order_with_one_stamp)
{
    read("add_msg('<font class=chattime>12:34:56</font> <SPAN>Ник</SPAN>: <font color=black>привет</font>');"
         "add_msg('<font class=chattime>12:34:57</font> <SPAN>Лесник</SPAN>: <font color=black>it\\'s "
         "me</font>');set_lmid(17);");
    // The first answer sets the id and ends the backlog, yet its own batch is still passed on as
    // backlog, as the notice flag below shows.
    EXPECT_EQ(state.lmid, 17u);
    EXPECT_FALSE(state.backlog);
    const auto events = fixture.events_named("chat:message");
    ASSERT_EQ(events.size(), 1u);
    const auto& messages = events[0].payload["messages"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["n"], "Ник");
    EXPECT_EQ(messages[0]["msg"], "привет");
    // The script holds an escaped quote inside a JavaScript string, and the message must contain
    // the plain one.
    EXPECT_EQ(messages[1]["msg"], "it's me");
    EXPECT_EQ(messages[1]["self"], true);
    EXPECT_EQ(messages[0]["ts"], messages[1]["ts"]);
    // The first batch since the state was set up is the backlog.
    ASSERT_EQ(fixture.notices.size(), 1u);
    EXPECT_TRUE(fixture.notices[0].second);
}

TEST_F(ChatScriptReader, a_new_sessions_first_answer_adds_only_the_lines_not_read_before_for_the_character)
{
    const std::string first = "add_msg('<font class=chattime>12:00:02</font> <SPAN>Прохожий</SPAN>: <font "
                              "color=black>первый вход</font>');";
    const std::string later = "add_msg('<font class=chattime>12:00:16</font> <SPAN>Прохожий</SPAN>: <font "
                              "color=black>второй вход</font>');";
    // Returns the texts of one chat:message event by its position; at() throws when there is no
    // such event.
    const auto texts = [&](std::size_t event) {
        std::vector<std::string> out;
        const auto events = fixture.events_named("chat:message");
        for (const auto& message : events.at(event).payload["messages"])
        {
            out.push_back(message["msg"].get<std::string>());
        }
        return out;
    };
    read(first);
    read(later);
    // A relogin: the game repeats what was said, the new line last; the
    // repeat itself may hold a line twice, as said twice.
    state.backlog = true;
    // Four lines arrive and one is new. The line given twice was read once before, and its second
    // copy must not pass as new either.
    read(
        first + later + later +
        "add_msg('<font class=chattime>12:01:02</font> <SPAN>Прохожий</SPAN>: <font "
        "color=black>третий вход</font>');");
    ASSERT_EQ(fixture.events_named("chat:message").size(), 3u);
    EXPECT_EQ(texts(2), (std::vector<std::string>{"третий вход"}));
    // Said again in the session, the same words at another second count.
    read("add_msg('<font class=chattime>12:02:00</font> <SPAN>Прохожий</SPAN>: <font color=black>первый "
         "вход</font>');");
    EXPECT_EQ(texts(3), (std::vector<std::string>{"первый вход"}));
    // Another character hears them all.
    state.backlog = true;
    // What was read before is remembered for each character, so under another nick the same two
    // lines are new. The reload and wake ports can stay unset, as this script has no directive and
    // no system line.
    read_chat_script(
        state,
        ReaderPorts{
            .pipeline = fixture.ports(),
            .own_nick =
                [] {
                    return std::optional<std::string>("Другой");
                }},
        common::cp1251::encode(first + later));
    EXPECT_EQ(texts(4), (std::vector<std::string>{"первый вход", "второй вход"}));
}

TEST_F(ChatScriptReader, a_reply_without_messages_still_sets_the_id_and_ends_the_backlog)
{
    read("set_lmid(5);set_lmid(9);");
    // The last of several ids in one answer wins.
    EXPECT_EQ(state.lmid, 9u);
    EXPECT_FALSE(state.backlog);
    EXPECT_TRUE(fixture.records.sink->events().empty());
    // Neither a blank before the number nor an eleven-digit number is accepted, and lmid keeps its
    // value of 9.
    read("set_lmid( 3);");
    read("set_lmid(12345678901);");
    EXPECT_EQ(state.lmid, 9u);
}

TEST_F(ChatScriptReader, the_same_navigate_twice_is_acted_on_once_and_a_reload_every_time)
{
    const std::string navigate = "top.frames['main'].location='/main.php?get_id=1';";
    read(navigate);
    read("top.frames['main'].location.reload();");
    // The reload in between does not clear the remembered address, so this repeat is still
    // recognised and sends no second event.
    read(navigate);
    EXPECT_EQ(navigations(), 1u);
    EXPECT_EQ(fixture.events_named("chat:navigate")[0].payload, (nlohmann::json{{"url", "/main.php?get_id=1"}}));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(state.last_directive, "/main.php?get_id=1");
}

TEST_F(ChatScriptReader, unsafe_addresses_become_a_reload)
{
    read("top.frames['main'].location='javascript:alert(1)';");
    read("top.frames['main'].location='https://evil.example/x.php';");
    read("top.frames['main'].location='https://www.game.example/x.php?a=1';");
    EXPECT_EQ(reloads, 2);
    ASSERT_EQ(navigations(), 1u);
    EXPECT_EQ(fixture.events_named("chat:navigate")[0].payload["url"], "/x.php?a=1");
}

TEST_F(ChatScriptReader, two_too_tired_system_lines_wake_the_bliss_driver_once)
{
    read("add_msg('Вы слишком устали');add_msg('Вы слишком устали');");
    // Both lines come in one answer, so they lead to one wake-up and not two.
    EXPECT_EQ(wakes, 1);
    // The words now come from a player, so the count must stay at 1.
    read("add_msg('<SPAN>Ник</SPAN>: я слишком устали');");
    EXPECT_EQ(wakes, 1);
}

} // namespace

} // namespace reader_test
