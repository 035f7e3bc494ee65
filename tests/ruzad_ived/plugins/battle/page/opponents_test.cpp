/*
 * Tests three helpers around opponents: the line that describes one, the filter that turns a raw
 * fight list into rows, and the search for the word for an attack. They share no state, and each
 * test is a table or a single list compared whole.
 */
#include "ruzad_ived/plugins/battle/page/opponents.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace opponents_test
{

namespace
{

namespace opponents = ruzad_ived::plugins::battle::page::opponents;
using opponents::FightListRow;
using opponents::OpponentSummary;

TEST(DescribeOpponents, adds_the_level_and_the_count_when_not_zero)
{
    struct Case
    {
        OpponentSummary summary;
        const char* line;
    };

    // The summary holds name, count of others, level, but the line puts the level first: {2, 12}
    // becomes "(ур. 12) и ещё 2".
    const Case cases[] = {
        {{"Волк", 0, 0}, "Противник: Волк"},
        {{"Волк", 2, 12}, "Противник: Волк (ур. 12) и ещё 2"},
        {{"Волк", 1, 0}, "Противник: Волк и ещё 1"},
        {{"Волк", 0, 65535}, "Противник: Волк (ур. 65535)"},
        {{"", 18446744073709551615U, 0}, "Противник:  и ещё 18446744073709551615"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(opponents::describe_opponents(c.summary), c.line);
    }
}

TEST(FightListRows, keeps_the_elements_of_the_row_shape)
{
    // A row is kept when it starts with the integer 1, then has an integer tag from 0 to 255 and a
    // string name; 1.0 and "1" do not pass as the head. The level is optional: 70000 does not fit
    // 16 bits and "x" is no number, so those rows stay without one.
    const auto list = nlohmann::json::parse(R"([
        [1, 2, "Волк", 7],
        [0, 2, "Zero head"],
        [1, 300, "Big tag"],
        [1, 0, "Без уровня"],
        [1, 1, "Text level", "12"],
        "bare",
        [1.0, 1, "Float head"],
        ["1", 1, "Text head"],
        [1, -1, "Negative tag"],
        [1, 255, 42],
        [1, 0, "Big level", 70000],
        [1, 0, "Bad level", "x"],
        [1, 255, "Top tag", 65535],
        [1, 3]
    ])");
    const std::vector<FightListRow> expected = {
        {"Волк", 7, 2},
        {"Без уровня", std::nullopt, 0},
        {"Text level", 12, 1},
        {"Big level", std::nullopt, 0},
        {"Bad level", std::nullopt, 0},
        {"Top tag", 65535, 255},
    };
    EXPECT_EQ(opponents::fight_list_rows(list.get_ref<const nlohmann::json::array_t&>()), expected);
}

TEST(MentionsAttack, finds_the_word_in_any_case)
{
    struct Case
    {
        const char* text;
        bool attack;
    };

    // Case is folded for Cyrillic as well, but ё is not taken for е.
    const Case cases[] = {
        {"Закрытое нападение", true},
        {"ЗАКРЫТОЕ НАПАДЕНИЕ", true},
        {"НаПаДеНиЕ на караван", true},
        {"напал", false},
        {"", false},
        {"нападёние", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(opponents::mentions_attack(c.text), c.attack) << c.text;
    }
}

} // namespace

} // namespace opponents_test
