/*
 * Checks the steps between a parsed chat line and the message that is kept: choosing the channel,
 * marking the player's own lines, joining parts into text, dating backlog lines and dropping
 * blocked senders. Blocking has two halves that must agree: blocked_names trims and lower-cases
 * the names it stores, and drop_blocked_lines does the same to a sender before looking it up.
 */
#include "ruzad_ived/plugins/chat/line.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace line_test
{

namespace
{

using namespace ruzad_ived::plugins::chat::line;
using namespace ruzad_ived::plugins::chat::message;
using ruzad_ived::plugins::chat::parser::parse_chat_line;

ChatMessage from(std::optional<std::string> sender, bool self = false)
{
    ChatMessage message;
    message.n = std::move(sender);
    message.self = self;
    return message;
}

TEST(BlockedLines, matches_trimmed_lower_case_senders_only)
{
    const BlockedSet blocked = {"nick"};
    // " NiCk " and "NICK" match after trimming and lower-casing and are dropped. The second line
    // has a blocked name too but stays because it is the player's own, and a line without a sender
    // stays as well.
    std::vector<ChatMessage> messages =
        {from(" NiCk "), from("Nick", true), from(std::nullopt), from("other"), from("NICK")};
    drop_blocked_lines(messages, blocked);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0].self);
    EXPECT_EQ(messages[1].n, std::nullopt);
    EXPECT_EQ(messages[2].n, "other");
    std::vector<ChatMessage> kept = {from("nick")};
    drop_blocked_lines(kept, {});
    EXPECT_EQ(kept.size(), 1u);
}

TEST(PartsPlainText, joins_part_texts)
{
    // An end that is not set reads as " навсегда", with its own leading space, since parts are
    // joined without a separator. A set end adds nothing, and a link gives its text rather than
    // its address.
    EXPECT_EQ(parts_plain_text({PartText{"Бан"}, PartUntil{}}), "Бан навсегда");
    EXPECT_EQ(parts_plain_text({PartLink{"a", "h"}, PartPlayer{"N"}, PartUntil{5}}), "aN");
}

TEST(ChatMessageFromParsedLine, channels)
{
    struct Case
    {
        std::string html;
        ChatChannel ch;
    };

    // The third <SPL> field decides: <clan> means the clan channel, and a leading "%" makes a
    // whisper, while <A1> without it stays in the location channel.
    const std::vector<Case> cases = {
        {"<SPAN>Nick</SPAN> hi", ChatChannel::Loc},
        {"<font class=massm>1</font><SPAN>Nick</SPAN> hi", ChatChannel::System},
        {"t<SPL><SPAN>Nick</SPAN><SPL><clan><SPL>hi", ChatChannel::Clan},
        {"t<SPL><SPAN>Nick</SPAN><SPL>%<A1> <B2><SPL>hello", ChatChannel::Whisper},
        {"t<SPL><SPAN>Nick</SPAN><SPL><A1><SPL>hello", ChatChannel::Loc},
        {"Случайное событие!", ChatChannel::System},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(chat_message_from_parsed_line(parse_chat_line(c.html), "Me", 1).ch, c.ch) << c.html;
    }
    // The sender equals the name passed as the player's own, so self is true. B2 is an addressee
    // although the "%" stands before A1 alone.
    const auto whisper =
        chat_message_from_parsed_line(parse_chat_line("t<SPL><SPAN>Nick</SPAN><SPL>%<A1> <B2><SPL>hello"), "Nick", 9);
    EXPECT_EQ(whisper.to, (std::vector<std::string>{"A1", "B2"}));
    EXPECT_TRUE(whisper.self);
    EXPECT_EQ(whisper.ts, 9u);
    EXPECT_EQ(whisper.sys, std::nullopt);
    // With no own name given, a line without a sender is not marked as the player's own.
    const auto system = chat_message_from_parsed_line(
        parse_chat_line("<font class=chattime>01:02:03</font> Случайное событие! лотерея"),
        std::nullopt,
        1);
    EXPECT_EQ(system.sys, SystemKind::RandomEvent);
    EXPECT_EQ(system.stime, (ServerTime{1, 2, 3}));
    EXPECT_EQ(system.n, std::nullopt);
    EXPECT_FALSE(system.self);
}

// Unix ms whose game time of day (UTC+3) is h:m:s.
std::uint64_t at_game_time(int h, int m, int s)
{
    const std::uint64_t day = 20'000 * DAY_MS;
    // A day is added before the offset is taken away because the arithmetic is unsigned: 0:20 is
    // less than three hours and would wrap around. The remainder then brings it back into one day,
    // here to 21:20 UTC.
    return day + ((h * 3600ULL + m * 60ULL + s) * 1000ULL + DAY_MS - GAME_UTC_OFFSET_MS) % DAY_MS;
}

TEST(DatedLine, backlog_lines_take_their_game_time)
{
    const std::uint64_t ts = 5'000'000'000'000;
    // The line is 15 minutes behind the clock, so 900,000 ms are taken from ts. A line time ahead
    // of the clock leaves ts as it is.
    EXPECT_EQ(dated_line_ms(ts, ServerTime{0, 5, 0}, at_game_time(0, 20, 0)), ts - 900'000);
    EXPECT_EQ(dated_line_ms(ts, ServerTime{0, 25, 0}, at_game_time(0, 20, 0)), ts);
    EXPECT_EQ(dated_line_ms(ts, ServerTime{0, 15, 0}, at_game_time(0, 10, 0)), ts);
    // The difference is taken across midnight: 23:55 seen at 0:00 is five minutes old, not almost
    // a day ahead. In the opposite case below, 0:00 seen at 23:55 counts as ahead.
    EXPECT_EQ(dated_line_ms(ts, ServerTime{23, 55, 0}, at_game_time(0, 0, 0)), ts - 300'000);
    EXPECT_EQ(dated_line_ms(ts, ServerTime{0, 0, 0}, at_game_time(23, 55, 0)), ts);
    EXPECT_EQ(dated_line_ms(ts, std::nullopt, at_game_time(0, 0, 0)), ts);
    EXPECT_EQ(dated_line_ms(ts, ServerTime{0, 5, 0}, std::nullopt), ts);
    // Going back 900,000 ms from 100 stops at 0 instead of wrapping around.
    EXPECT_EQ(dated_line_ms(100, ServerTime{0, 5, 0}, at_game_time(0, 20, 0)), 0u);
}

} // namespace

namespace
{

TEST(BlockedNames, reads_the_texts_of_an_array_trimmed_and_lower_cased)
{
    using ruzad_ived::plugins::chat::line::blocked_names;
    // Empty texts, numbers and null are skipped without failing the list. " NiCk " and "nick" fall
    // together into one entry, and lower-casing covers Cyrillic letters too.
    const auto names = blocked_names(nlohmann::json::parse(R"([" NiCk ", "", 5, null, "Ёжик", "nick"])"));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (ruzad_ived::plugins::chat::line::BlockedSet{"nick", "ёжик"}));
    // An empty array is a valid, empty set, while a value that is not an array gives no set, so a
    // caller can tell the two apart.
    EXPECT_EQ(blocked_names(nlohmann::json::array()), ruzad_ived::plugins::chat::line::BlockedSet{});
    EXPECT_FALSE(blocked_names(nlohmann::json("nick")));
    EXPECT_FALSE(blocked_names(nlohmann::json::object()));
}

} // namespace

} // namespace line_test
