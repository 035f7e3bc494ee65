/*
 * Tests two halves of the battle log code: reading the `logs` global of a page into entries with a
 * declared count, and adding events to a BattleTally. The reader has one entry point for cp1251
 * bytes and one for decoded text, and both must agree. The tally is changed in place and the
 * returned flag tells whether the event was counted, so the tests check flag and state together.
 * Order matters there, because last_fid remembers a single fight.
 */
#include "ruzad_ived/plugins/battle/page/log.hpp"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace page_battle_log_test
{

namespace
{

namespace log = ruzad_ived::plugins::battle::page::log;
using log::BattleTally;
using log::PageLog;
using log::TalliedEvent;

TEST(ReadBattlePageLog, gives_the_entries_and_the_declared_count)
{
    struct Case
    {
        const char* page;
        std::optional<PageLog> log;
    };

    // The first element is the declared count and the rest are the entries. The count may exceed
    // the entries (3 for two) but not fall below them, so 1 with "a" and "b" is refused. As a text
    // it may have spaces and a plus sign, " +2 " giving 2, but no fraction, and it must fit 64
    // bits. Entries need not be strings: [1] is kept as an array.
    const Case cases[] = {
        {R"(var logs = [3, "a", "b"];)", PageLog{{"a", "b"}, 3}},
        // The game's single-quoted strings read as the same texts.
        {R"(var logs = [3, 'a', 'b'];)", PageLog{{"a", "b"}, 3}},
        {R"(var logs = ['2', 'it\'s on', "a \"b\""];)", PageLog{{"it's on", "a \"b\""}, 2}},
        {R"(var logs = [1, 'a', 'b'];)", std::nullopt},
        {R"(var logs = ["2", "a", "b"];)", PageLog{{"a", "b"}, 2}},
        {R"(var logs = [" +2 ", [1], "b"];)", PageLog{{nlohmann::json::array({1}), "b"}, 2}},
        {R"(var logs = [0];)", PageLog{{}, 0}},
        {R"(var logs = [18446744073709551615, "a"];)", PageLog{{"a"}, 18446744073709551615U}},
        {R"(var logs = [1, "a", "b"];)", std::nullopt},
        {R"(var logs = [];)", std::nullopt},
        {R"(var logs = [-1];)", std::nullopt},
        {R"(var logs = [1.5, "a"];)", std::nullopt},
        {R"(var logs = ["2.0", "a"];)", std::nullopt},
        {R"(var logs = ["18446744073709551616", "a"];)", std::nullopt},
        {R"(var logs = [3, "a", }];)", std::nullopt},
        {R"(var map = [3, "a"];)", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(log::read_battle_page_log(c.page), c.log) << c.page;
    }
}

// The Cyrillic text has to be encoded for the byte reader and passed as it stands to the text
// reader. The pages in the loop are plain ASCII, the same in both encodings, so one literal serves
// both calls.
TEST(ReadBattlePageLog, reads_the_decoded_page_as_its_bytes)
{
    const std::string text = R"(var logs = [2, [[0, "12:01"], "Бой между ", [1, 2, "Странник"]], "Волк"];)";
    const std::optional<PageLog> expected = PageLog{
        {nlohmann::json::array(
             {nlohmann::json::array({0, "12:01"}), "Бой между ", nlohmann::json::array({1, 2, "Странник"})}),
         "Волк"},
        2};
    EXPECT_EQ(log::read_battle_page_log(common::cp1251::encode(text)), expected);
    EXPECT_EQ(log::read_battle_page_log_text(text), expected);
    for (const char* page : {R"(var logs = [1, "a", "b"];)", R"(var map = [3, "a"];)", ""})
    {
        EXPECT_EQ(log::read_battle_page_log_text(page), log::read_battle_page_log(page)) << page;
    }
}

TEST(TallyBattleEvent, counts_enemies_and_each_finished_fight_once)
{
    BattleTally tally;
    EXPECT_TRUE(log::tally_battle_event(tally, {"fight_started", std::nullopt, ""}));
    EXPECT_TRUE(log::tally_battle_event(tally, {"opponent_changed", std::nullopt, ""}));
    EXPECT_TRUE(log::tally_battle_event(tally, {"opponent_changed", std::nullopt, ""}));
    // The start of a fight counts its first enemy and both changes add one more: 1 + 1 + 1 = 3.
    EXPECT_EQ(tally.stats.enemies, 3U);

    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", "f1", "victory"}));
    // A repeated id is refused even when the result differs, so the first result stands and no
    // loss is added.
    EXPECT_FALSE(log::tally_battle_event(tally, {"finished", "f1", "victory"}));
    EXPECT_FALSE(log::tally_battle_event(tally, {"finished", "f1", "defeat"}));
    EXPECT_EQ(tally.stats.wins, 1U);
    EXPECT_EQ(tally.stats.losses, 0U);
    EXPECT_EQ(tally.last_fid, "f1");

    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", "f2", "defeat"}));
    // Just the latest id is remembered. After f2 was counted, f1 is new again and adds a draw.
    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", "f1", "draw"}));
    EXPECT_EQ(tally.stats.losses, 1U);
    EXPECT_EQ(tally.stats.draws, 1U);
    EXPECT_EQ(tally.last_fid, "f1");
}

// Without an id a repeat cannot be recognised, so both such wins count. Clearing last_fid also
// means that the f1 which follows counts, though f1 was the last id before them: three wins in
// all.
TEST(TallyBattleEvent, a_fight_without_id_always_counts_and_clears_the_last_id)
{
    BattleTally tally;
    tally.last_fid = "f1";
    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", std::nullopt, "victory"}));
    EXPECT_EQ(tally.last_fid, std::nullopt);
    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", std::nullopt, "victory"}));
    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", "f1", "victory"}));
    EXPECT_EQ(tally.stats.wins, 3U);
    EXPECT_EQ(tally.last_fid, "f1");
}

TEST(TallyBattleEvent, leaves_the_tally_alone_for_other_events)
{
    BattleTally tally;
    tally.last_fid = "f1";
    tally.stats.wins = 2;
    const BattleTally before = tally;
    for (const TalliedEvent& event : {
             TalliedEvent{"captcha", std::nullopt, ""},
             TalliedEvent{"halted", std::nullopt, ""},
             TalliedEvent{"exp_capped", "f9", ""},
             TalliedEvent{"finished", "f9", "surrender"},
         })
    {
        EXPECT_FALSE(log::tally_battle_event(tally, event)) << event.kind;
        EXPECT_EQ(tally, before) << event.kind;
    }
}

// The counters stay at the maximum instead of wrapping to 0, and the event is still reported as
// counted although no number changed.
TEST(TallyBattleEvent, counters_stop_at_their_maximum)
{
    BattleTally tally;
    tally.stats.enemies = std::numeric_limits<std::uint64_t>::max();
    tally.stats.wins = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(log::tally_battle_event(tally, {"fight_started", std::nullopt, ""}));
    EXPECT_TRUE(log::tally_battle_event(tally, {"finished", std::nullopt, "victory"}));
    EXPECT_EQ(tally.stats.enemies, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(tally.stats.wins, std::numeric_limits<std::uint64_t>::max());
}

TEST(BattleTallyJson, writes_the_stats_then_the_last_fight_id)
{
    BattleTally tally;
    tally.stats = {1, 2, 3, 4};
    // ordered_json keeps insertion order, so comparing the dumped text fixes the order of the keys
    // too. A missing id is written as null, not left out.
    EXPECT_EQ(
        nlohmann::ordered_json(tally).dump(),
        R"({"stats":{"wins":1,"losses":2,"draws":3,"enemies":4},"last_fid":null})");
    tally.last_fid = "77";
    EXPECT_EQ(nlohmann::ordered_json(tally)["last_fid"], "77");
}

} // namespace

} // namespace page_battle_log_test
