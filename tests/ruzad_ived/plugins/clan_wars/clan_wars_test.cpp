/*
 * Checks how parse_war_list turns text with one comma-separated war per line into war entries plus
 * a count of the lines it refused. Both tests start from the RUNNING line: the first compares the
 * whole parsed entry, the second goes through a table of altered lines and compares just the two
 * counts. A refused line raises no error and shows up in the skipped count alone.
 */
#include "ruzad_ived/plugins/clan_wars/clan_wars.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace clan_wars_test
{

namespace
{

namespace cw = ruzad_ived::plugins::clan_wars;

// Thirteen fields: sign, name, align and level of the attacker, the same four of the victim, the
// status, both scores, then start and end in seconds.
const std::string RUNNING = "a,Alpha,1,10,b,Beta,2,12,2,100,50,1,2";

TEST(ParseWarList, reads_a_running_war)
{
    const auto list = cw::parse_war_list(RUNNING);
    ASSERT_EQ(list.wars.size(), 1u);
    EXPECT_EQ(list.skipped, 0u);
    // The scores stand behind the status, so 100 goes back to the attacker and 50 to the victim;
    // the times 1 and 2 become 1000 and 2000 ms.
    const cw::WarEntry expected{
        .attacker = {.sign = "a", .name = "Alpha", .align = 1, .level = 10, .score = 100},
        .victim = {.sign = "b", .name = "Beta", .align = 2, .level = 12, .score = 50},
        .status = cw::WarStatus::Running,
        .start_ms = 1000,
        .end_ms = 2000};
    EXPECT_EQ(list.wars[0], expected);
}

TEST(ParseWarList, lines_that_are_no_war_are_counted)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::size_t wars;
        std::size_t skipped;
    };

    // Blank lines count neither as wars nor as skipped. Fields past the thirteenth are ignored,
    // while twelve are too few. Numbers outside a field's range drop the line instead of wrapping:
    // the last start would overflow 64 bits once multiplied by 1000.
    const std::vector<Case> cases = {
        {"empty", "", 0, 0},
        {"blank lines between", RUNNING + "\n\n  \n" + RUNNING + "\n", 2, 0},
        {"status 3", "a,Alpha,1,10,b,Beta,2,12,3,100,50,1,2", 0, 1},
        {"declared", "a,Alpha,1,10,b,Beta,2,12,1,100,50,1,2", 1, 0},
        {"12 fields", "a,Alpha,1,10,b,Beta,2,12,2,100,50,1", 0, 1},
        {"align 256", "a,Alpha,256,10,b,Beta,2,12,2,100,50,1,2", 0, 1},
        {"level 40000", "a,Alpha,1,40000,b,Beta,2,12,2,100,50,1,2", 0, 1},
        {"score with a blank", "a,Alpha,1,10,b,Beta,2,12,2,1 00,50,1,2", 0, 1},
        {"negative align", "a,Alpha,-1,10,b,Beta,2,12,2,100,50,1,2", 0, 1},
        {"lone sign", "a,Alpha,1,-,b,Beta,2,12,2,100,50,1,2", 0, 1},
        {"two signs", "a,Alpha,1,+-1,b,Beta,2,12,2,100,50,1,2", 0, 1},
        {"empty sign", ",Alpha,1,10,b,Beta,2,12,2,100,50,1,2", 0, 1},
        {"crlf", RUNNING + "\r\n" + RUNNING, 2, 0},
        {"extra fields", RUNNING + ",x,y", 1, 0},
        {"start overflows in ms", "a,A,1,10,b,B,2,12,2,100,50,9223372036854775807,2", 0, 1},
    };
    for (const Case& c : cases)
    {
        const auto list = cw::parse_war_list(c.text);
        EXPECT_EQ(list.wars.size(), c.wars) << c.what;
        EXPECT_EQ(list.skipped, c.skipped) << c.what;
    }
    // Level and score take a leading sign, unlike align, where -1 is refused above.
    const auto spaced = cw::parse_war_list("a, Alpha ,1,-10,b,Beta,2,12,2,+100,-50,1,2");
    ASSERT_EQ(spaced.wars.size(), 1u);
    EXPECT_EQ(spaced.wars[0].attacker.name, " Alpha ") << "only the whole line is trimmed";
    EXPECT_EQ(spaced.wars[0].attacker.level, -10);
    EXPECT_EQ(spaced.wars[0].victim.score, -50);
}

} // namespace

} // namespace clan_wars_test
