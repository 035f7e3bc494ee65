// The cross-player chat's line conversions: addressee prefixes, the line built
// from a frame, and the limits of a text before it is sent.

#include "ruzad_ived/plugins/chat/global_line.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace global_line_test
{

namespace
{

namespace gl = ruzad_ived::plugins::chat::global_line;
namespace msg = ruzad_ived::plugins::chat::message;

// A prefix is <name>, or %<name> for a private one. Names are trimmed, and reading stops at the
// first prefix that is empty, unclosed or has a second "<" inside; the rest begins there, without
// leading blanks.
TEST(ParseAddressees, reads_the_leading_prefixes_and_stops_where_they_end)
{
    struct Case
    {
        std::string text;
        bool allow_private;
        std::vector<gl::Addressee> names;
        std::string rest;
    };

    // With allow_private off, "%<Ник>" is ordinary text and stays in the rest. A repeated name is
    // listed once and becomes private if either mention was: "<A>%<A>" gives one private A.
    const std::vector<Case> cases{
        {"<Ник> привет", true, {{"Ник", false}}, "привет"},
        {"%<Ник> тайна", true, {{"Ник", true}}, "тайна"},
        {"%<Ник> тайна", false, {}, "%<Ник> тайна"},
        {"<A><B>  вам", true, {{"A", false}, {"B", false}}, "вам"},
        {"<A>%<A> снова", true, {{"A", true}}, "снова"},
        {"< A > x", true, {{"A", false}}, "x"},
        {"<> x", true, {}, "<> x"},
        {"<A<B> x", true, {}, "<A<B> x"},
        {"<A x", true, {}, "<A x"},
        {"<A>", true, {{"A", false}}, ""},
        {"<A> <  > x", true, {{"A", false}}, "<  > x"},
        {"просто текст", true, {}, "просто текст"},
    };
    for (const auto& c : cases)
    {
        const auto got = gl::parse_addressees(c.text, c.allow_private);
        EXPECT_EQ(got.names, c.names) << c.text;
        EXPECT_EQ(got.rest, c.rest) << c.text;
    }
}

TEST(GlobalChatMessage, takes_the_prefixes_as_addressees)
{
    // The addressee prefix moves out of the text into to, so msg keeps just "привет". The 5
    // arrives as ts and the 7 as roll.
    const auto line = gl::global_chat_message(msg::ChatChannel::Global, "Гость", "<Лесник> привет", 5, false, 7);
    EXPECT_EQ(line.ch, msg::ChatChannel::Global);
    EXPECT_EQ(line.n, std::optional<std::string>("Гость"));
    EXPECT_EQ(line.msg, "привет");
    EXPECT_EQ(line.to, (std::vector<std::string>{"Лесник"}));
    EXPECT_EQ(line.ts, 5U);
    EXPECT_EQ(line.roll, std::optional<std::uint8_t>(7));
    EXPECT_FALSE(line.parts.has_value());
}

TEST(NormalizeGlobalChatText, folds_separators_and_checks_the_limits)
{
    // The no-break space and U+0085 count as separators too; each run of them becomes one space,
    // and both ends are trimmed before the limits apply.
    EXPECT_EQ(gl::normalize_global_chat_text("  a \t\n b\u00A0\u0085c  "), "a b c");
    EXPECT_EQ(gl::normalize_global_chat_text(" \t "), std::unexpected(gl::GlobalTextError::Empty));
    // The limit is inclusive: 300 characters pass and 301 fail.
    EXPECT_EQ(gl::normalize_global_chat_text(std::string(300, 'a')), std::string(300, 'a'));
    EXPECT_EQ(gl::normalize_global_chat_text(std::string(301, 'a')), std::unexpected(gl::GlobalTextError::TooLong));
    // Characters, not bytes: 300 Cyrillic letters are 600 bytes.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i)
    {
        cyrillic += "ж";
    }
    EXPECT_TRUE(gl::normalize_global_chat_text(cyrillic).has_value());
    // Ten smileys pass and an eleventh fails. At 55 characters that text is far below the length
    // limit, so the error can come just from the smiley count. In the chained text below, a scan
    // that uses up each colon finds 001, 003, 005, 007, 009 and 011, which is six.
    std::string smileys;
    for (int i = 0; i < 10; ++i)
    {
        smileys += ":001:";
    }
    EXPECT_TRUE(gl::normalize_global_chat_text(smileys).has_value());
    EXPECT_EQ(gl::normalize_global_chat_text(smileys + ":002:"), std::unexpected(gl::GlobalTextError::TooManySmileys));
    // A colon shared by two would-be smileys counts once.
    EXPECT_TRUE(gl::normalize_global_chat_text(":001:002:003:004:005:006:007:008:009:010:011:").has_value());
}

} // namespace

} // namespace global_line_test
