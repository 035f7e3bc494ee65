/*
 * Feeds quest page replies to three parsers: one for the whole QUEST@ reply, one for the choice
 * links inside a page, and one for the short verdict of an action. A full reply carries a JSON
 * list of pages and then a state with a face and an action array. A usable action number makes the
 * result a step; without one, the links of the first page are returned as choices. Errors are
 * compared by value, so the cases also fix which check reports first.
 */
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace quest_test
{

namespace
{

namespace quest = ruzad_ived::plugins::fair_quests::page::quest;
using quest::QuestChoice;
using quest::QuestChoices;
using quest::QuestStep;
using ruzad_ived::page::text::PageParseError;

// The literals are UTF-8 while parse_quest_reply takes windows-1251 bytes, so replies are encoded
// first. Without this the Cyrillic texts would not match.
std::expected<quest::QuestReply, PageParseError> parse(std::string_view text)
{
    return quest::parse_quest_reply(common::cp1251::encode(text));
}

TEST(ParseQuestReply, reads_a_step)
{
    // Blanks around the reply and stray words before either array are skipped. The bracket in "Стр
    // ] 1" lies inside a string and must not end the page list. In the action array the mode comes
    // first, then the text and the number.
    const auto read = parse("\n QUEST@ skipped [\"Стр ] 1\",\"Стр 2\"] @ x [\"face7\", [1,\"Далее\",15]]\n");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(
        *read,
        quest::QuestReply(QuestStep{
            .pages = {"Стр ] 1", "Стр 2"},
            .face = "face7",
            .action_text = "Далее",
            .action_number = 15,
            .mode = 1}));

    // The action array is read more loosely than JSON: +2 is accepted as a mode, the unquoted text
    // keeps its blanks as " x ", and the padded +7 gives 7.
    const auto one_more = parse("QUEST@[]@[\"f\",[+2, x ,  +7 ]]");
    ASSERT_TRUE(one_more.has_value()) << one_more.error().text();
    const auto& step = std::get<QuestStep>(*one_more);
    EXPECT_EQ(step.mode, 2);
    EXPECT_EQ(step.action_text, " x ");
    EXPECT_EQ(step.action_number, 7u);
}

TEST(ParseQuestReply, gives_the_choices_without_an_action_number)
{
    const std::string page = "<a onclick=QSel(3)>Первый</a> <a onclick=QSel(abc)>Второй</a>";
    // Four ways to have no usable number: missing, zero, not a number, and 4294967296, which is
    // one more than 32 bits can hold.
    for (const std::string action : {"[1]", "[1,\"x\",0]", "[1,\"x\",y]", "[1,\"x\",4294967296]"})
    {
        // The second page links to 9, but the expected result holds just choice 3, so later pages
        // are not searched. QSel(abc) is dropped for want of a number.
        const auto read = parse("QUEST@[\"" + page + "\",\"<a onclick=QSel(9)>x</a>\"]@[\"f\"," + action + "]");
        ASSERT_TRUE(read.has_value()) << action << ": " << read.error().text();
        EXPECT_EQ(*read, quest::QuestReply(QuestChoices{{{"Первый", 3}}})) << action;
    }
    const auto no_pages = parse("QUEST@[]@[\"f\",[1]]");
    ASSERT_TRUE(no_pages.has_value());
    EXPECT_EQ(*no_pages, quest::QuestReply(QuestChoices{}));
}

TEST(ParseQuestReply, stops_at_the_first_failing_step)
{
    struct Case
    {
        std::string reply;
        PageParseError error;
    };

    const auto shape = PageParseError::unexpected_shape;
    // The cases follow the order of the checks: marker, pages, the @ after them, state, face,
    // action array, mode. The marker may follow blanks but not other text. The mode has to fit in
    // 8 bits, so 256 fails, and unlike the action number it may not have a blank in front of it.
    const std::vector<Case> cases = {
        {"QUESTION@[]@[\"f\",[1,2,3]]", PageParseError::missing_marker("QUEST@")},
        {"x QUEST@[]@[\"f\",[1,2,3]]", PageParseError::missing_marker("QUEST@")},
        {"QUEST@ no pages", shape("quest reply has no pages")},
        {"QUEST@[\"a\"", shape("quest pages are unbalanced")},
        {"QUEST@[] [\"f\",[1]]", shape("quest reply has no state after the pages")},
        {"QUEST@[]", shape("quest reply has no state after the pages")},
        {"QUEST@[]@ none", shape("quest state is unbalanced")},
        {"QUEST@[]@[\"f\",[1]", shape("quest state is unbalanced")},
        {"QUEST@[]@[[1,2]]", shape("quest state has no face")},
        {"QUEST@[]@[\"f\"]", shape("quest state has no action array")},
        {"QUEST@[]@[\"f\",[ 1,\"Далее\",15]]", shape("quest mode is not a number")},
        {"QUEST@[]@[\"f\",[256,\"a\",15]]", shape("quest mode is not a number")},
        {"QUEST@[]@[\"f\",[]]", shape("quest mode is not a number")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse(c.reply), std::unexpected(c.error)) << c.reply;
    }
    // These lists have balanced brackets, so they pass the shape checks and fail in JSON reading:
    // a number as a page, a trailing comma, single quotes. Just the kind of error is compared, not
    // its wording.
    for (const std::string pages : {"[1]", "[\"a\",]", "['a']"})
    {
        const auto read = parse("QUEST@" + pages + "@[\"f\",[1,2,3]]");
        ASSERT_FALSE(read.has_value()) << pages;
        EXPECT_TRUE(std::holds_alternative<PageParseError::MalformedJson>(read.error().detail()))
            << pages << ": " << read.error().text();
    }
}

TEST(ParseQuestChoices, reads_each_link_with_a_number)
{
    struct Case
    {
        std::string text;
        std::vector<QuestChoice> choices;
    };

    // A label runs from the > to the next </a> and is trimmed, but the search goes on right after
    // the call. That is why QSel(6) shows up inside the label of 5 and again as a choice of its
    // own. A call with no label still counts; an unclosed call or a negative number does not.
    const std::vector<Case> cases = {
        {"<a href=# onclick=QSel(3)> Первый </a><a onclick=QSel(abc)>Второй</a>", {{"Первый", 3}}},
        {"QSel( +4 )", {{"", 4}}},
        {"QSel(5)>a QSel(6)>b</a>", {{"a QSel(6)>b", 5}, {"b", 6}}},
        {"QSel(7", {}},
        {"QSel(-1)>x</a>", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(quest::parse_quest_choices(c.text), c.choices) << c.text;
    }
}

TEST(ParseAjaxVerdict, tests_the_markers_on_the_untrimmed_reply)
{
    struct Case
    {
        std::string reply;
        quest::AjaxVerdict verdict;
    };

    // The marker has to start at the very first byte, so a leading blank makes the reply
    // unrecognised, unlike in parse_quest_reply. Case and the @ matter too. The refusal text
    // itself is trimmed.
    const std::vector<Case> cases = {
        {"ERROR@ Нет денег ", quest::Refused{"Нет денег"}},
        {"ERROR@", quest::Refused{""}},
        {" ERROR@ Нет денег", quest::Unrecognised{}},
        {"SUCCESS@", quest::Success{}},
        {"SUCCESS@ok", quest::Success{}},
        {"SUCCESS", quest::Unrecognised{}},
        {"error@x", quest::Unrecognised{}},
        {"", quest::Unrecognised{}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(quest::parse_ajax_verdict(c.reply), c.verdict) << c.reply;
    }
}

} // namespace

} // namespace quest_test
