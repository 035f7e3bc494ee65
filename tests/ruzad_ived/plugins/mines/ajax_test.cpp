/*
 * Checks the reading of mine replies, whose body is split at "^" into button codes, a segment
 * these tests do not look at, direction codes and a payload. Fields inside a segment are split at
 * "@", and the payload's first field selects the reply type. Failures come back as texts that name
 * the bad part, and most of these are compared word for word. The message of a dig reply is then
 * handed to a second parser, which extracts resource names and amounts.
 */
#include "ruzad_ived/plugins/mines/ajax.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"
#include "support/fixtures.hpp"

namespace mine_ajax_test
{

namespace
{

namespace ajax = ruzad_ived::plugins::mines::ajax;
namespace findings = ruzad_ived::plugins::mines::findings;
using ajax::MineAjaxReply;
using findings::DiggFinding;
using ruzad_ived::plugins::mines::parser::TunnelCell;

TEST(ParseMineAjax, reads_vcodes_and_the_main_payload)
{
    // The leading 0 of the third segment is not a direction code; the four codes after it are
    // stored in the order sent: u, d, l, r.
    const auto outcome = ajax::parse_mine_ajax("a@b^x^0@u@d@l@r^MAIN@5");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->button_vcodes, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(outcome->dir_vcodes, (std::array<std::string, 4>{"u", "d", "l", "r"}));
    EXPECT_EQ(outcome->reply, MineAjaxReply(ajax::Main{5}));
}

TEST(ParseMineAjax, reads_the_stored_replies)
{
    const auto move = ajax::parse_mine_ajax(test_support::load_fixture("page/mine/reply_move.txt"));
    ASSERT_TRUE(move) << move.error();
    // The empty third code is kept, so the codes after it hold their positions.
    EXPECT_EQ(move->button_vcodes, (std::vector<std::string>{"btn1", "btn2", "", "btn4"}));
    EXPECT_EQ(move->dir_vcodes, (std::array<std::string, 4>{"uu", "dd", "ll", "rr"}));
    const auto* step = std::get_if<ajax::Move>(&move->reply);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->secs, 4);
    ASSERT_EQ(step->tunnels.size(), 3u);
    // Row 1, column 1 is the centre of the three by three window.
    EXPECT_EQ(step->tunnels[1][1], (TunnelCell{1, {true, true, false, true}}));

    const auto digg = ajax::parse_mine_ajax(test_support::load_fixture("page/mine/reply_digg.txt"));
    ASSERT_TRUE(digg) << digg.error();
    const auto* dug = std::get_if<ajax::Digg>(&digg->reply);
    ASSERT_NE(dug, nullptr);
    EXPECT_EQ(dug->secs, 30);
    // Amounts stay text, so "1.5" passes through without any rounding.
    EXPECT_EQ(
        findings::parse_digg_findings(dug->message),
        (std::vector<DiggFinding>{{"Медная руда", "2"}, {"Уголь", "1.5"}}));
}

TEST(ParseMineAjax, reads_each_payload_kind)
{
    // A valid frame around the payload, so that the payload alone decides the result.
    const std::string head = "a^x^0@u@d@l@r^";

    struct Case
    {
        std::string payload;
        MineAjaxReply reply;
    };

    // Five numbers make a cell: the variant, then four openings, so [1,1,0,0,0] is variant 1 with
    // just the first side open. Seconds may have blanks or a plus sign. An unknown kind followed
    // by "@" becomes an error reply carrying the trimmed second field; kinds are case-sensitive,
    // which is why "move" lands there too.
    const std::vector<Case> cases = {
        {"MOVE@[[[1,1,0,0,0]]]@12", ajax::Move{{{TunnelCell{1, {true, false, false, false}}}}, 12}},
        {"SHOWMINE@[]@0", ajax::ShowMine{{}, 0}},
        {"MAIN@ 7", ajax::Main{7}},
        {"MAIN@+8", ajax::Main{8}},
        {"DIGG@@30", ajax::Digg{"", 30}},
        {"DIGG@  слишком устали  @0", ajax::Digg{"слишком устали", 0}},
        {"OOPS@ нельзя ", ajax::Error{"нельзя"}},
        {"move@ нельзя", ajax::Error{"нельзя"}},
        {"OOPS@  @x", ajax::Error{""}},
        {"OOPS@", ajax::Error{""}},
    };
    for (const auto& c : cases)
    {
        // The cases are written in UTF-8 but the parser takes the game's cp1251 bytes, hence the
        // encoding step.
        const auto outcome = ajax::parse_mine_ajax(common::cp1251::encode(head + c.payload));
        ASSERT_TRUE(outcome) << c.payload << ": " << outcome.error();
        EXPECT_EQ(outcome->reply, c.reply) << c.payload;
    }
}

TEST(ParseMineAjax, names_what_is_wrong)
{
    const std::string head = "a^x^0@u@d@l@r^";
    // Seconds must fit 16 bits, so 70000 is refused, as are a minus sign and a lone plus. A bare
    // OOPS is unrecognized, whereas "OOPS@" above was an error reply with an empty message: the
    // separator makes the difference. Quoted input is trimmed, then its quotes and backslashes are
    // escaped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MOVE@{}@3", "payload tunnels: tunnels is not an array"},
        {"SHOWMINE@ [1] @3", "payload tunnels: tunnels row is not an array"},
        {"MOVE@[[[1]]]", "payload secs field missing"},
        {"MOVE", "payload tunnels field missing"},
        {"MAIN@70000", "payload secs is not a u16: \"70000\""},
        {"MAIN@ -1 ", "payload secs is not a u16: \"-1\""},
        {"MAIN@+", "payload secs is not a u16: \"+\""},
        {"MAIN@", "payload secs is not a u16: \"\""},
        {"MAIN@1\"\t", "payload secs is not a u16: \"1\\\"\""},
        {"DIGG", "payload secs field missing"},
        {"OOPS", "unrecognized mine ajax payload: \"OOPS\""},
        {"", "unrecognized mine ajax payload: \"\""},
        {"OO\"PS\\", "unrecognized mine ajax payload: \"OO\\\"PS\\\\\""},
    };
    for (const auto& [payload, error] : cases)
    {
        const auto outcome = ajax::parse_mine_ajax(head + payload);
        ASSERT_FALSE(outcome) << payload;
        EXPECT_EQ(outcome.error(), error) << payload;
    }
    const auto json = ajax::parse_mine_ajax(head + "MOVE@[1,@3");
    ASSERT_FALSE(json);
    // What follows the prefix is not pinned, as the broken array is a JSON syntax error with its
    // own wording.
    EXPECT_TRUE(json.error().starts_with("payload tunnels: ")) << json.error();
}

TEST(ParseMineAjax, counts_segments_and_reads_only_the_first_four)
{
    // The body is trimmed before it is quoted. Splitting "a^b^MAIN@1" gives 3 segments, and a text
    // with no separator still counts as 1.
    const auto three = ajax::parse_mine_ajax("  a^b^MAIN@1 \n");
    ASSERT_FALSE(three);
    EXPECT_EQ(three.error(), "mine ajax body has 3 segments, expected 4: \"a^b^MAIN@1\"");
    const auto quoted = ajax::parse_mine_ajax("a\"b\\c\td");
    ASSERT_FALSE(quoted);
    EXPECT_EQ(quoted.error(), "mine ajax body has 1 segments, expected 4: \"a\\\"b\\\\c\\td\"");
    // An empty first segment gives one empty button code, not an empty list, and missing direction
    // codes are filled with empty strings. The bad seconds in the fifth segment cause no error.
    const auto five = ajax::parse_mine_ajax("^x^0@u^MAIN@1^MAIN@zz");
    ASSERT_TRUE(five) << five.error();
    EXPECT_EQ(five->button_vcodes, (std::vector<std::string>{""}));
    EXPECT_EQ(five->dir_vcodes, (std::array<std::string, 4>{"u", "", "", ""}));
    EXPECT_EQ(five->reply, MineAjaxReply(ajax::Main{1}));
}

TEST(ParseMineAjax, reads_up_to_the_button_vcode_limit)
{
    // Builds a reply with the given number of button codes, numbered from b0, so 64 codes end at
    // b63.
    const auto reply = [](std::size_t vcodes) {
        std::string head = "b0";
        for (std::size_t i = 1; i < vcodes; ++i)
        {
            head += "@b" + std::to_string(i);
        }
        return head + "^x^0@u^MAIN@1";
    };
    const auto full = ajax::parse_mine_ajax(reply(ajax::MAX_MINE_BUTTON_VCODES));
    ASSERT_TRUE(full) << full.error();
    ASSERT_EQ(full->button_vcodes.size(), ajax::MAX_MINE_BUTTON_VCODES);
    EXPECT_EQ(full->button_vcodes.back(), "b63");
    // One code over the limit fails the whole reply; the list is not cut to 64.
    const auto over = ajax::parse_mine_ajax(reply(ajax::MAX_MINE_BUTTON_VCODES + 1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "mine ajax body has more than 64 button vcodes");
}

// Moves past the fourth, payload fields past the third and segments past the
// fourth are never read: each reply reads as its shorter form does.
TEST(ParseMineAjax, pieces_past_the_read_ones_change_nothing)
{
    // The last two pairs fail in both forms, and the error must also be the same, so the quoted
    // text may not include the surplus pieces.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a@b^x^0@u@d@l@r^MOVE@[[[1,0,1,0,0]]]@4", "a@b^x^0@u@d@l@r@e@f^MOVE@[[[1,0,1,0,0]]]@4@5@6^7^^"},
        {"a^x^0@u^MAIN@1", "a^x^0@u@@@@z^MAIN@1@2@3^MAIN@x"},
        {"^^^DIGG@found@3", "^^^DIGG@found@3@@^"},
        {"^^^OOPS@why", "^^^OOPS@why@more@more^"},
        {"^^^OOPS", "^^^OOPS^x@y"},
        {"^^^MAIN@x", "^^^MAIN@x@1^2"},
    };
    for (const auto& [shorter, longer] : cases)
    {
        const auto want = ajax::parse_mine_ajax(shorter);
        const auto got = ajax::parse_mine_ajax(longer);
        // Whole outcomes are compared, success or failure; the printed text picks the side that
        // exists.
        EXPECT_TRUE(got == want) << longer << " / " << (got ? ajax::value(got->reply) : got.error());
    }
}

TEST(MineAjaxReply, prints_its_debug_form)
{
    // The printed form names the reply type and its fields, with strings quoted and escaped.
    EXPECT_EQ(ajax::value(ajax::Main{3}), "Main { secs: 3 }");
    EXPECT_EQ(ajax::value(ajax::Digg{"a\"b", 4}), "Digg { message: \"a\\\"b\", secs: 4 }");
    EXPECT_EQ(
        ajax::value(ajax::Move{{{TunnelCell{1, {true, false, false, false}}}}, 0}),
        "Move { tunnels: [[TunnelCell { variant: 1, open: [true, false, false, false] }]], secs: 0 }");
    EXPECT_EQ(ajax::value(ajax::Error{"x"}), "Error { message: \"x\" }");
}

TEST(ParseDiggFindings, reads_names_and_amounts_between_the_markers)
{
    // Reading starts after the lead text and stops before the digging note, so its (9) is not a
    // finding; without the lead there are none. Parts are split at commas and dropped if they have
    // no name or no proper pair of brackets. The last "(" and the last ")" bound the amount, so
    // "Руда (а (2))" gives the name "Руда (а" and the amount "2)". Empty brackets give an empty
    // amount.
    const std::vector<std::pair<std::string, std::vector<DiggFinding>>> cases = {
        {"Обнаружены ресурсы: A (2), B (1.5). Добываем…", {{"A", "2"}, {"B", "1.5"}}},
        {"Копаем. Обнаружены ресурсы:  Медь ( 3 ) ,Олово(). Добываем (9)", {{"Медь", "3"}, {"Олово", ""}}},
        {"Обнаружены ресурсы: без скобок, )x(, (1), Руда (а (2)), C (4)...", {{"Руда (а", "2)"}, {"C", "4"}}},
        {"Нашли: A (2), B (1)", {}},
        {"", {}},
    };
    for (const auto& [message, expected] : cases)
    {
        EXPECT_EQ(findings::parse_digg_findings(message), expected) << message;
    }
}

} // namespace

} // namespace mine_ajax_test
