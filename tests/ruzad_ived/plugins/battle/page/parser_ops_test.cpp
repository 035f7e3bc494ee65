/*
 * Tests two operations on pages that are already parsed: telling whether the opponent is a bot,
 * and copying an end form. The pages are filled by hand, so no HTML or JSON is involved.
 */
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"

#include <gtest/gtest.h>

namespace parser_ops_test
{

namespace
{

using namespace ruzad_ived::plugins::battle::page::parser;
using namespace ruzad_ived::plugins::battle::page::parser_ops;

// Sets just what the bot check is tested on and leaves the other members at their defaults.
GroupMember member(std::uint8_t kind, std::string name, std::uint64_t uid)
{
    GroupMember out;
    out.kind = kind;
    out.name = std::move(name);
    out.uid = uid;
    return out;
}

TEST(BattlePageOperations, OpponentIsBotByUidThenByName)
{
    InProgress page;
    EXPECT_FALSE(opponent_is_bot(page));

    page.turn.enemy = 556;
    page.enemy.name = "Волчица";
    // Uid 556 belongs to a member of kind 1, so the answer is no, although the enemy's name
    // matches the one of kind 3.
    page.enemy_group = {member(3, "Волчица", 555), member(1, "Волк", 556)};
    // The uid decides before the name.
    EXPECT_FALSE(opponent_is_bot(page));
    // No member has uid 9, so the name decides and finds kind 3.
    page.turn.enemy = 9;
    EXPECT_TRUE(opponent_is_bot(page));

    // Shortened names: 18 characters are only a prefix, 19 match.
    const std::string full = "Древний страж пещеры Кхара";

    struct Case
    {
        std::string listed;
        bool bot;
    };

    const Case cases[] = {
        {"Древний страж пеще", false},
        {"Древний страж пещер", true},
        {full, true},
        {"Древний страж пещеры Кхарах", false},
    };
    for (const Case& c : cases)
    {
        page.enemy.name = full;
        // Uid 1 differs from the turn's enemy, still 9, which keeps the check on names.
        page.enemy_group = {member(3, c.listed, 1)};
        EXPECT_EQ(opponent_is_bot(page), c.bot) << c.listed;
    }
}

TEST(BattlePageOperations, CloneEndFormCopiesEveryField)
{
    FightEnd end;
    end.fexp = "12";
    end.vcode = "v";
    end.captcha_code = "c";
    end.sum2 = -4;
    FightEnd copy = clone_end_form(end);
    EXPECT_EQ(copy, end);
    // Changing the source afterwards shows that the copy holds its own captcha code.
    end.captcha_code.reset();
    EXPECT_EQ(copy.captcha_code, "c");
}

} // namespace

} // namespace parser_ops_test
