/*
 * Checks the readers for clan rosters, clan ratings, the weekly rating, city buildings and wars,
 * along with the JSON answers built from them. Rosters and clan ratings go on past a bad line and
 * count it, while the weekly rating stops at the first one and names it. join_clans then merges
 * the first two by clan code, with the rating deciding the order.
 */
#include "ruzad_ived/plugins/ratings/ratings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ratings_test
{

namespace
{

namespace r = ruzad_ived::plugins::ratings;

TEST(ParseClanRosters, skips_and_counts_bad_lines_and_members_but_keeps_their_clan)
{
    struct Case
    {
        std::string line;
        std::size_t clans;
        std::size_t skipped;
    };

    // A line holds code, name, align, level, suzerain and members. A broken clan line counts as
    // one skip. A broken member counts as one too but leaves its clan in place, so the line with
    // four bad members gives one clan and four skips. Blank lines and the empty pieces in "##"
    // aren't counted.
    const Case cases[] = {
        {"dark|Dark|7|12|sz|", 1, 0},
        {"dark|Dark|7|12|sz|x|y", 0, 1},
        {"|Dark|7|12|sz|", 0, 1},
        {"dark|Dark|-1|12|sz|", 0, 1},
        {"dark|Dark|7|40000|sz|", 0, 1},
        {"   ", 0, 0},
        {"dark|Dark|7|12|sz|5,Fox,12#x,Fox,12,1#5,,12,1#5,Fox,12,4", 1, 4},
        {"dark|Dark|7|12|sz|##", 1, 0},
    };
    for (const auto& c : cases)
    {
        // The good second line keeps the result from being an error, since rosters without a
        // single clan are refused. It also explains the + 1 below.
        const auto read = r::parse_clan_rosters(c.line + "\nok|Ok|1|1||");
        ASSERT_TRUE(read) << c.line;
        EXPECT_EQ(read->rows.size(), c.clans + 1) << c.line;
        EXPECT_EQ(read->skipped, c.skipped) << c.line;
    }
}

TEST(ParseClanRosters, a_member_nick_may_hold_commas_and_keeps_its_blanks)
{
    // The id is the first part and the level and role are the last two; whatever lies between is
    // the nick, commas included. Numbers may have blanks around them, but the nick keeps its own.
    const auto read = r::parse_clan_rosters("dark|Dark|7|-3|Light|5,Night,Owl,12,1# 7, Fox ,3,2 \r\n");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rows.size(), 1u);
    const auto& clan = read->rows[0];
    EXPECT_EQ(clan.level, -3);
    EXPECT_EQ(clan.suzerain, "Light");
    const std::vector<r::ClanMember> expected = {
        {.id = 5, .nick = "Night,Owl", .level = 12, .role = r::ClanRole::Head},
        {.id = 7, .nick = " Fox ", .level = 3, .role = r::ClanRole::Deputy},
    };
    EXPECT_EQ(clan.members, expected);
    // A bad line alone leaves no clan, which makes the whole reading an error and not an empty
    // list.
    EXPECT_FALSE(r::parse_clan_rosters("bad\n\n"));
    EXPECT_EQ(r::parse_clan_rosters("").error(), "no clan in the rosters");
}

TEST(ParseClanRating, reads_rows_ignores_captions_and_counts_broken_rows)
{
    // The caption line is ignored without being counted. The two skips are the row without points
    // and the row whose sign is a bare ".gif". An unreadable level in the last column costs only
    // the level, not the row.
    const auto read = r::parse_clan_rating("Место|Клан|Очки\n"
                                           "+7|dark.gif|Dark|120\n"
                                           "+7|dark.gif|Dark|120|0|-3\n"
                                           "+7|dark.gif|Dark|120|0|x\n"
                                           "3|abc.gif|Name\n"
                                           "3|.gif|Name|10\n");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rows.size(), 3u);
    EXPECT_EQ(read->skipped, 2u);
    EXPECT_EQ(
        read->rows[0],
        (r::ClanRating{.align = 7, .sign = "dark.gif", .name = "Dark", .points = 120, .level = {}}));
    EXPECT_EQ(read->rows[1].level, -3);
    EXPECT_EQ(read->rows[2].level, std::nullopt);
    EXPECT_EQ(r::parse_clan_rating("Место|Клан\n3|.gif|x|1\n").error(), "no clan in the rating");
}

TEST(JoinClans, rated_clans_come_in_rating_order_then_the_rest_by_level_and_name)
{
    // The rows are copied out of the temporary result, so they outlive it. The code "dark" appears
    // twice on purpose.
    const auto rosters = r::parse_clan_rosters("dark|Old|1|1||\n"
                                               "dark|Dark|7|12|Light|1,Lord,15,1\n"
                                               "light|Light|3|10||\n"
                                               "zeta|Zeta|2|9||\n"
                                               "alpha|Alpha|2|9||\n"
                                               "top|Top|2|20||\n")
                             ->rows;
    // The sign without ".gif" is matched with the roster code, so dark.gif finds "dark".
    const auto rating = r::parse_clan_rating("7|dark.gif|Dark|300\n5|none.gif|Nobody|200|0|4\n3|light.gif|L|100\n"
                                             "7|dark.gif|Dark again|50\n")
                            ->rows;
    const auto joined = r::join_clans(rating, rosters);
    std::vector<std::string> codes;
    for (const auto& clan : joined)
    {
        codes.push_back(clan.code);
    }
    // The first four follow the rating. The rest have no rating and come by falling level, so Top
    // with 20 leads, and then by name, which puts Alpha before Zeta at level 9.
    EXPECT_EQ(codes, (std::vector<std::string>{"dark", "none", "light", "dark", "top", "alpha", "zeta"}));
    EXPECT_EQ(joined[0].name, "Dark") << "the later roster line wins";
    EXPECT_EQ(joined[0].place, 1u);
    EXPECT_EQ(joined[0].points, 300u);
    // No roster was found for this clan, so its members are unknown and its level comes from the
    // rating row. The JSON below writes such members as null.
    EXPECT_EQ(joined[1].members, std::nullopt);
    EXPECT_EQ(joined[1].level, 4);
    EXPECT_EQ(joined[2].name, "Light") << "the roster's own name";
    // A roster is used up by the first rating row that matches it. The second dark.gif row
    // therefore stands on its own data.
    EXPECT_EQ(joined[3].name, "Dark again") << "a taken code does not find the roster again";
    EXPECT_EQ(joined[4].place, std::nullopt);

    const auto answer = r::clans_answer_json(joined, 5000, std::nullopt, 3);
    EXPECT_EQ(
        answer["clans"][1].dump(),
        R"({"code":"none","name":"Nobody","align":5,"level":4,"place":2,"points":200,"suzerain":"","members":null})");
    EXPECT_EQ(answer["clans"][0]["members"][0].dump(), R"({"id":1,"nick":"Lord","level":15,"role":"head"})");
    EXPECT_EQ(answer["roster_updated_ms"], 5000);
    EXPECT_TRUE(answer["rating_updated_ms"].is_null());
    EXPECT_EQ(answer["skipped"], 3);
}

TEST(WeeklyRating, reads_rows_and_names_the_first_bad_line)
{
    const auto rows = r::read_weekly_rating("7 | none | Nick | 12 | +350\n");
    ASSERT_TRUE(rows);
    EXPECT_EQ(
        r::ratings_answer_json(*rows, std::nullopt).dump(),
        R"({"rows":[{"align":7,"clan_sign":"","nick":"Nick","level":12,"points":350}],"updated_ms":null})");

    struct Case
    {
        std::string text;
        std::string reason;
    };

    const Case cases[] = {
        {"\n7|a|N|12|1|x\n", "malformed rating line 2"},
        {"7|a|N|-5|1\n", "malformed rating line 1"},
        {"256|a|N|5|1\n", "malformed rating line 1"},
        {"7|a||5|1\n", "malformed rating line 1"},
        {"7|a|N|5|1|\n", "malformed rating line 1"},
    };
    for (const auto& c : cases)
    {
        const auto read = r::read_weekly_rating(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.reason);
    }
    // Only blank lines make an empty table, not an error, unlike the clan readers above.
    EXPECT_EQ(r::read_weekly_rating("\n  \n")->size(), 0u);
}

TEST(CityBuildings, answer_each_building_with_its_repair_and_refuse_a_reply_without_any)
{
    // The code ends at the first comma and the repairs begin after the last one, so the name may
    // hold commas. Repairs are split by "@", and the one whose id is "x" is dropped while the
    // building stays.
    const auto buildings = r::read_city_buildings("wall,Стена, большая,5|10|3@x|1|2\n");
    ASSERT_TRUE(buildings);
    EXPECT_EQ(
        r::buildings_json(*buildings).dump(),
        R"([{"code":"wall","name":"Стена, большая","repair":[{"id":5,"required":10.0,"delivered":3.0}]}])");
    EXPECT_EQ(r::read_city_buildings("\n \n").error(), "no building line");
}

TEST(WarsAnswer, writes_both_sides_and_the_status)
{
    // Each side gives sign, name, align and level. After them come the status, both scores and the
    // start and end in seconds, which the answer writes in milliseconds: 5 becomes 5000. The blank
    // line isn't counted as skipped, but "bad" is.
    const auto list = ruzad_ived::plugins::clan_wars::parse_war_list("a,A,1,10,b,B,2,12,1,3,4,5,6\n\nbad\n");
    EXPECT_EQ(
        r::wars_answer_json(list).dump(),
        R"({"wars":[{"attacker":{"sign":"a","name":"A","align":1,"level":10,"score":3},)"
        R"("victim":{"sign":"b","name":"B","align":2,"level":12,"score":4},"status":"declared",)"
        R"("start_ms":5000,"end_ms":6000}],"skipped":1})");
}

} // namespace

} // namespace ratings_test
