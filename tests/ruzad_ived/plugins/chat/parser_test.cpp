/*
 * Checks how one line of chat HTML is taken apart: parse_chat_line finds the time and its class,
 * then the sender, addressees, text and link parts, depending on whether the line has a sender
 * span, SPL separators or neither. The smaller helpers are tested on their own with short inputs.
 * The cases are independent of each other, and most give the exact result for a literal line.
 */
#include "ruzad_ived/plugins/chat/parser.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace chat_parser_test
{

namespace
{

using namespace ruzad_ived::plugins::chat::parser;
using namespace ruzad_ived::plugins::chat::message;

TEST(TextBetween, cuts_from_the_first_start_to_the_next_end)
{
    EXPECT_EQ(text_between("<SPAN>Ник</SPAN> text", "<SPAN>", "</SPAN>"), "Ник");
    EXPECT_EQ(text_between("a[1]b[2]", "[", "]"), "1");
    EXPECT_EQ(text_between("]x[y", "[", "]"), std::nullopt);
    EXPECT_EQ(text_between("no start", "[", "]"), std::nullopt);
    EXPECT_EQ(text_between("[]", "[", "]"), "");
    // The search for the end begins after the start marker, so the second "ab" closes the first
    // and nothing lies between. That empty text is a result, unlike nullopt for a missing marker.
    EXPECT_EQ(text_between("abab", "ab", "ab"), "");
}

TEST(ParseChatLine, empty_line)
{
    EXPECT_EQ(parse_chat_line(""), ParsedChatLine{});
}

TEST(ParseChatLine, sender_form_takes_the_text_from_the_font)
{
    const auto line =
        parse_chat_line("<font class=chattime>12:34:56</font> <SPAN>Nick</SPAN>: <font color=red>Hi &amp; bye</font>");
    EXPECT_EQ(line.time_class, ChatTimeClass::Chattime);
    EXPECT_EQ(line.time, (ServerTime{12, 34, 56}));
    EXPECT_EQ(line.sender, "Nick");
    EXPECT_EQ(line.text, "Hi & bye");
    EXPECT_EQ(line.parts, std::nullopt);
    EXPECT_EQ(line.addressed_openly, std::nullopt);
    // Without a font tag the text is all that follows the sender, so the colon stays in it.
    EXPECT_EQ(parse_chat_line("<SPAN>Nick</SPAN>: hi").text, ": hi");
    EXPECT_EQ(parse_chat_line("<span>nick</span> x").sender, "nick");
}

TEST(ParseChatLine, time_class_and_time)
{
    EXPECT_EQ(parse_chat_line("class='\"yochattime\"").time_class, ChatTimeClass::Yochattime);
    // The class name has to match whole; a known name with something added counts as Other.
    EXPECT_EQ(parse_chat_line("class=chattime2").time_class, ChatTimeClass::Other);
    EXPECT_EQ(parse_chat_line("class=massm").time_class, ChatTimeClass::Massm);
    EXPECT_EQ(parse_chat_line("class=prchattime").time_class, ChatTimeClass::Prchattime);
    // Each field needs two digits, so "1:2:3" is passed over and the later time is found. The last
    // row shows that the numbers aren't checked against a clock.
    EXPECT_EQ(parse_chat_line("1:2:3 and 07:08:09").time, (ServerTime{7, 8, 9}));
    EXPECT_EQ(parse_chat_line("7:08:09").time, std::nullopt);
    EXPECT_EQ(parse_chat_line("ab99:99:99").time, (ServerTime{99, 99, 99}));
}

TEST(ParseChatLine, spl_form_addressees)
{
    struct Case
    {
        std::string html;
        std::optional<std::string> sender;
        std::vector<std::string> to;
        bool clan;
        bool openly;
        std::string text;
    };

    // A "%" before the names makes the line not openly addressed, while the clan mark alone leaves
    // it open. In the fourth row the name stands in the last section and is still taken out of the
    // text as an addressee.
    const std::vector<Case> cases = {
        {"t<SPL><SPAN>Nick</SPAN><SPL>%<A1> <B2><SPL>hello", "Nick", {"A1", "B2"}, false, false, "hello"},
        {"t<SPL><SPAN>Nick</SPAN><SPL><clan> %<A1><SPL>hi", "Nick", {"A1"}, true, false, "hi"},
        {"t<SPL><SPAN>Nick</SPAN><SPL><clan><SPL>hi", "Nick", {}, true, true, "hi"},
        {"t<SPL>x<SPL><A1> hi", std::nullopt, {"A1"}, false, true, "hi"},
        {"t<SPL>Nick", std::nullopt, {}, false, true, "Nick"},
    };
    for (const auto& c : cases)
    {
        const auto line = parse_chat_line(c.html);
        EXPECT_EQ(line.sender, c.sender) << c.html;
        EXPECT_EQ(line.to, c.to) << c.html;
        EXPECT_EQ(line.clan, c.clan) << c.html;
        EXPECT_EQ(line.addressed_openly, c.openly) << c.html;
        EXPECT_EQ(line.text, c.text) << c.html;
        EXPECT_EQ(line.parts, std::nullopt) << c.html;
    }
}

TEST(ParseChatLine, system_form_links)
{
    struct Case
    {
        std::string html;
        std::optional<std::vector<MsgPart>> parts;
        std::string text;
    };

    // Parts are set only when a link with an absolute address and visible text is found; otherwise
    // the text alone carries the line. Parts keep their outer blanks, "See " for instance, while
    // the text is cleaned as a whole. An inner link joins the outer one, and the first closing tag
    // ends both.
    const std::vector<Case> cases = {
        {"<font class=chattime>10:00:00</font> See <a href='https://x.test/?a=1&amp;b=2'>the  page</a> now.",
         std::vector<MsgPart>{PartText{"See "}, PartLink{"the page", "https://x.test/?a=1&b=2"}, PartText{" now."}},
         "See the page now."},
        {"Go <a href=/local>there</a>!", std::nullopt, "Go there!"},
        {"<A HREF=HTTP://X.TEST/P>Big</A>", std::vector<MsgPart>{PartLink{"Big", "HTTP://X.TEST/P"}}, "Big"},
        {"<a data-href=https://x.test>no</a>", std::nullopt, "no"},
        // A no-break space is white space around "=" as well.
        {"<a href\u00A0=\u00A0\"https://x.test\">nb</a>", std::vector<MsgPart>{PartLink{"nb", "https://x.test"}}, "nb"},
        {"<a href=https://o.test>out <a href=https://i.test>in</a> after</a>",
         std::vector<MsgPart>{PartLink{"out in", "https://o.test"}, PartText{" after"}},
         "out in after"},
        {"x <a href=https://x.test>  </a> y", std::nullopt, "x y"},
        {"abc <b", std::nullopt, "abc"},
        {"a > b <a href=https://x.test>l</a>",
         std::vector<MsgPart>{PartText{"a > b "}, PartLink{"l", "https://x.test"}},
         "a b l"},
    };
    for (const auto& c : cases)
    {
        const auto line = parse_chat_line(c.html);
        EXPECT_EQ(line.parts, c.parts) << c.html;
        EXPECT_EQ(line.text, c.text) << c.html;
        EXPECT_EQ(line.sender, std::nullopt) << c.html;
    }
}

TEST(ReadJsQuoted, backslash_keeps_the_next_character)
{
    const auto [value, rest] = read_js_quoted("it\\'s' + 1", '\'');
    EXPECT_EQ(value, "it's");
    // The rest starts just after the closing quote, so a caller can go on reading from there.
    EXPECT_EQ(rest, " + 1");
    const auto [plain, none] = read_js_quoted("no end", '\'');
    EXPECT_EQ(plain, "no end");
    EXPECT_EQ(none, "");
    EXPECT_EQ(read_js_quoted("a\\nb\\u0041'", '\'').first, "anbu0041");
}

TEST(CleanHtmlText, markup_entities_and_blanks)
{
    // Entities are decoded once, so "&amp;lt;" becomes "&lt;" and not "<". Tags and the stray ">"
    // go, and runs of blanks shrink to one.
    EXPECT_EQ(clean_html_text("  <b>a</b>\t &amp;lt; b > c "), "a &lt; b c");
    EXPECT_EQ(clean_html_text("<i> </i>"), "");
}

} // namespace

} // namespace chat_parser_test
