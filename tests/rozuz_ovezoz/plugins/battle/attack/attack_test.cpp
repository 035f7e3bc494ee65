/*
 * Checks how the log inside a battle page becomes an attack notice and battle log data. The early
 * tests take the steps singly: the opening entry gives the kind of fight and the participants,
 * these give the attackers, and the attackers give the notice text. Later ones join the steps
 * through a record that remembers which fight was already looked at, and check what a page feeds
 * to the battle log. The last fixture hands whole pages to the intake, which finds both consumers
 * through the battle record alone.
 */
#include "rozuz_ovezoz/plugins/battle/attack/attack.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace attack_test
{

namespace
{

namespace ba = rozuz_ovezoz::plugins::battle::attack;
namespace parser = ruzad_ived::plugins::battle::page::parser;
namespace bl = rozuz_ovezoz::plugins::battle_log;
namespace bj = rozuz_ovezoz::plugins::battle_log::journal_events;
using nlohmann::json;

// The page log as the intake reads it from the game's bytes.
std::optional<ba::PageLog> log_of(std::string_view text)
{
    // The literals in this file are UTF-8 while the reader expects the game's CP1251, so the text
    // is encoded first.
    return ruzad_ived::plugins::battle::page::log::read_battle_page_log(common::cp1251::encode(text));
}

std::vector<ba::Attacker> named(std::initializer_list<std::string> names)
{
    std::vector<ba::Attacker> out;
    for (const auto& name : names)
    {
        out.push_back(ba::Attacker{.name = name, .x = std::nullopt, .count = 1});
    }
    return out;
}

// At most five entries are written out and the rest become a number: seven names give five and
// "+2". A mark stands in brackets before the count, a count of 1 is left out, and a line break
// inside a name is removed so that the notice stays on one line.
TEST(AttackNotices, attackers_are_listed_five_at_most_with_their_marks_and_counts)
{
    struct Case
    {
        std::vector<ba::Attacker> attackers;
        std::string text;
    };

    const Case cases[] = {
        {{{.name = "X", .x = std::nullopt, .count = 2}}, "X ×2"},
        {{{.name = "A", .x = std::nullopt, .count = 1}, {.name = "B", .x = 3, .count = 2}}, "A, B [3] ×2"},
        {named({"A", "B", "C", "D", "E", "F", "G"}), "A, B, C, D, E +2"},
        {named({"A", "B", "C", "D", "E"}), "A, B, C, D, E"},
        {named({"Зл\nодей"}), "Злодей"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ba::format_attackers(c.attackers), c.text);
    }
    EXPECT_EQ(ba::attack_notice_text({{.name = "X", .x = std::nullopt, .count = 2}}), "Нападение: X ×2");
}

// Each participant is a name, a side and an optional mark; side 1 attacks and side 2 defends.
// Attackers are told only when our own name stands on side 2.
TEST(AttackNotices, only_the_defending_side_of_an_attack_is_told)
{
    const std::string own = "Странник";
    const std::string enemy = "Очень длинное имя разбойника";
    // Nineteen letters: the game shortens by letters, not bytes.
    const std::string shortened = "Очень длинное имя р";

    struct Case
    {
        std::string name;
        std::string kind;
        std::vector<ba::LogParticipant> participants;
        std::optional<std::vector<ba::Attacker>> attackers;
    };

    // Equal names merge only when their marks are equal too, and keep the order of first
    // appearance. The kind is matched whatever its letter case. A shortened name that begins the
    // enemy's comes out as the full one. When there is nothing to tell the result is empty, not an
    // empty list.
    const Case cases[] = {
        {"two X without a mark",
         "нападение",
         {{"X", 1, std::nullopt}, {"X", 1, std::nullopt}, {own, 2, std::nullopt}},
         std::vector<ba::Attacker>{{.name = "X", .x = std::nullopt, .count = 2}}},
        {"marks count apart",
         "Нападение",
         {{"X", 1, 3}, {"X", 1, std::nullopt}, {"X", 1, 3}, {own, 2, std::nullopt}},
         std::vector<ba::Attacker>{{.name = "X", .x = 3, .count = 2}, {.name = "X", .x = std::nullopt, .count = 1}}},
        {"a shortened name is the enemy's",
         "нападение",
         {{shortened, 1, std::nullopt}, {own, 2, std::nullopt}},
         std::vector<ba::Attacker>{{.name = enemy, .x = std::nullopt, .count = 1}}},
        {"we attack", "нападение", {{own, 1, std::nullopt}, {"X", 2, std::nullopt}}, std::nullopt},
        {"not an attack", "бой", {{"X", 1, std::nullopt}, {own, 2, std::nullopt}}, std::nullopt},
        {"nobody attacks", "нападение", {{own, 2, std::nullopt}}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ba::detect_attackers(c.kind, c.participants, own, enemy), c.attackers) << c.name;
    }
}

// Cyrillic takes two bytes a letter: the game shortens by letters.
TEST(AttackNotices, a_listed_name_counts_as_shortened_by_its_letters_not_its_bytes)
{
    // Each short name below begins one of these two, so only its length can tell it from a name
    // the game has cut.
    const std::string own = "Светозарный Воин";
    const std::string enemy = "Разбойники Севера";
    // Ten and eleven letters, twenty and twenty-two bytes.
    const std::string band = "Разбойники";
    const std::string namesake = "Светозарный";
    // Guards the test data: the name has ten letters but 20 bytes, so a check that counted bytes
    // would take it for a shortened one. With fewer bytes the cases below would prove nothing.
    ASSERT_GT(band.size(), 18u);

    struct Case
    {
        std::string name;
        std::vector<ba::LogParticipant> participants;
        std::optional<std::vector<ba::Attacker>> attackers;
    };

    // In the second case we attack a namesake. Were that name read as ours cut short, we would
    // seem to be defending, and our own full name would be announced as the attacker.
    const Case cases[] = {
        {"a short name that begins the enemy's is its own",
         {{enemy, 1, std::nullopt}, {band, 1, std::nullopt}, {own, 2, std::nullopt}},
         std::vector<ba::Attacker>{
             {.name = enemy, .x = std::nullopt, .count = 1},
             {.name = band, .x = std::nullopt, .count = 1}}},
        {"a short name that begins ours is somebody else",
         {{own, 1, std::nullopt}, {namesake, 2, std::nullopt}},
         std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ba::detect_attackers("нападение", c.participants, own, enemy), c.attackers) << c.name;
    }
}

// A group is the text between a pair of brackets with no other bracket inside, so "(a (b) c)"
// yields "b". A time such as "(12:30)" is passed over for its leading digit, spaces at the ends
// are trimmed, and a group that is never closed does not count.
TEST(AttackNotices, the_kind_is_the_first_group_not_starting_with_a_digit)
{
    EXPECT_EQ(ba::fight_kind_text(" (12:30) (нападение)js"), "нападение");
    EXPECT_EQ(ba::fight_kind_text(" ( бой ) (нападение)js"), "бой");
    EXPECT_EQ(ba::fight_kind_text(" (12:30)js"), "");
    EXPECT_EQ(ba::fight_kind_text(" (открыт"), "");
    EXPECT_EQ(ba::fight_kind_text(" (a (b) c)js"), "b");
}

// A participant is an array that starts with 1, followed by side, name and perhaps a mark; plain
// strings and arrays that start with 0 or 2 are skipped. A mark may be a number or digits in
// quotes. A side of 300 is out of range and drops the participant, whereas a mark of 70000 drops
// only the mark.
TEST(AttackNotices, participants_are_read_from_their_parts_only)
{
    const auto entry = nlohmann::json::parse(
        R"js([[0, "12:01"], "Бой между ", [1, 1, "X"], [1, 2, "Y", 7], [1, 2, "Z", "8"], [1, 300, "W"], [2, 1, "V"],)js"
        R"js( [1, 1, "Big", 70000], " начался"])js");
    const std::vector<ba::LogParticipant> expected{
        {"X", 1, std::nullopt},
        {"Y", 2, 7},
        {"Z", 2, 8},
        {"Big", 1, std::nullopt},
    };
    EXPECT_EQ(ba::log_participants(entry), expected);
}

// The page supplies our name and the enemy's, which the attack check compares with the names in
// the log; the fight id decides whether the fight is new.
parser::InProgress attacked_page(std::string fight_id)
{
    parser::InProgress page;
    page.own.name = "Странник";
    page.enemy.name = "X";
    page.fight_id = std::move(fight_id);
    return page;
}

TEST(AttackNotices, a_fight_is_looked_at_once_and_announced_in_chat_and_telegram)
{
    common::log::ScopedCapture capture;
    ba::AttackRecord record;
    std::vector<std::string> lines;
    std::vector<std::string> telegram;
    // The chat gets the whole notice as one line, while telegram gets the title and the list of
    // attackers separately.
    record.chat_line = [&](std::string text) {
        lines.push_back(std::move(text));
    };
    record.telegram = [&](std::string title, std::string body) {
        telegram.push_back(title + " / " + body);
    };
    // After the leading number the entries run from newest to oldest, so the opening entry, which
    // names the kind and the sides, is the last one.
    const std::string text =
        R"js(var logs = [2, [[0, "12:02"], "удар"], [[0, "12:01"], "Бой между ", [1, 1, "X"], [1, 1, "X"], )js"
        R"js([1, 2, "Странник"], " начался (12:01) (нападение)"]];)js";
    // The same page is checked twice on purpose: the record remembers fight 900, so the second
    // call adds neither a chat line nor a message.
    ba::check_attack(record, attacked_page("900"), log_of(text));
    ba::check_attack(record, attacked_page("900"), log_of(text));
    EXPECT_EQ(lines, (std::vector<std::string>{"Нападение: X ×2"}));
    EXPECT_EQ(telegram, (std::vector<std::string>{"Нападение / X ×2"}));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 900 — Нападение: X ×2"));

    // Our own attack is only logged.
    const std::string ours =
        R"js(var logs = [1, [[0, "12:01"], "Бой между ", [1, 1, "Странник"], [1, 2, "X"], " начался (нападение)"]];)js";
    ba::check_attack(record, attacked_page("901"), log_of(ours));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 901 «нападение» — we aren't the defending "
        "side, not announced"));

    // An opening entry out of view ends the check for that fight.
    const std::string scrolled = R"js(var logs = [5, [[0, "12:09"], "удар"]];)js";
    ba::check_attack(record, attacked_page("902"), log_of(scrolled));
    // This log would announce an attack by itself, so the unchanged count shows that the first
    // look, which found no opening entry, had already settled fight 902.
    ba::check_attack(record, attacked_page("902"), log_of(text));
    EXPECT_EQ(lines.size(), 1u);
}

TEST(BattlePageLog, the_opening_entry_is_read_only_when_its_whole_shape_is_there)
{
    // Wraps one entry as a whole log numbered 1, so that entry is also the oldest and is tried as
    // the opening one.
    const auto opening = [](std::string entry) {
        return ba::read_opening_entry(log_of("var logs = [1, " + entry + "];"));
    };
    const auto read = opening(R"js([[0, "12:01"], "Бой между ", [1, 1, "X", 4], " начался (12:01) (нападение)"])js");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, "нападение");
    EXPECT_EQ(read->participants, (std::vector<ba::LogParticipant>{{"X", 1, 4}}));

    // Each entry breaks the shape in one place: no parts at all, a bare string instead of an
    // array, a first text that is not "Бой между " (twice), a last text that does not begin with "
    // начался", and no participant in between.
    const std::string refused[] = {
        R"js([])js",
        R"js("Бой между X начался")js",
        R"js([[0, "12:01"], "Бой", [1, 1, "X"], " начался"])js",
        R"js([[0, "12:01"], "Удар между ", [1, 1, "X"], " начался"])js",
        R"js([[0, "12:01"], "Бой между ", [1, 1, "X"], " идёт"])js",
        R"js([[0, "12:01"], "Бой между ", " начался"])js",
    };
    for (const auto& entry : refused)
    {
        EXPECT_FALSE(opening(entry)) << entry;
    }
    // A log that was read but holds no entries and a log that was not read at all both give no
    // opening entry.
    EXPECT_FALSE(ba::read_opening_entry(log_of(R"js(var logs = [0];)js")));
    EXPECT_FALSE(ba::read_opening_entry(std::nullopt));
}

// Without `own_hp` the page has no figures of ours at all, which is different from zero hit
// points. `fexp` is kept as raw text, because turning it into a number is part of what is tested.
parser::Settled settled_page(parser::SettleKind::Variant kind, std::optional<std::uint32_t> own_hp, std::string fexp)
{
    parser::Settled page;
    page.kind.variant = kind;
    page.fight_id = "300";
    if (own_hp)
    {
        page.own.emplace();
        page.own->hp = *own_hp;
        page.own->hp_max = 100;
        page.own->mp = 5;
        page.own->mp_max = 20;
    }
    page.end.emplace();
    page.end->fexp = std::move(fexp);
    return page;
}

TEST(BattleLogFeed, a_page_shows_the_battle_log_its_vitals_entries_and_end)
{
    using V = parser::SettleKind::Variant;
    // The leading 3 is the number of the newest entry, so "c" is entry 3 and "a" is entry 1.
    const std::string logs = R"js(var logs = [3, ["c"], ["b"], ["a"]];)js";
    const std::string list = R"js(var list = [["Странник", 120]];)js";

    struct Case
    {
        std::string name;
        parser::BattlePage page;
        std::string text;
        bool vitals;
        std::optional<std::uint64_t> after;
        // Empty means that the page is not one to take rows from; an empty array means that it is,
        // but held no usable list.
        std::optional<json::array_t> rows;
        std::optional<std::uint32_t> exp;
        bool ended;
        std::optional<bj::Outcome> outcome;
    };

    // Zero hit points alone would mean defeat; the line in the page's own log turns the outcome
    // into a draw.
    auto draw = settled_page(V::finished, 0, "+120");
    draw.log = {{"12:05", "Бой окончен. Ничья."}};
    parser::InProgress fight;
    fight.fight_id = "300";
    fight.own.hp = 70;
    fight.own.hp_max = 100;
    // On a settled page zero hit points mean defeat, and more than zero or no figures mean
    // victory, even while the fight is not yet ended. Experience is read from "+120" and " 7 ",
    // but "12a" gives none rather than 12. A turn page has neither outcome nor rows, although the
    // list stands in its text.
    const Case cases[] = {
        {"a draw at no hit points",
         draw,
         logs + list,
         true,
         3,
         json::array_t{json::array({"Странник", 120})},
         120,
         true,
         bj::Outcome::Draw},
        {"a defeat",
         settled_page(V::finished, 0, "12a"),
         logs,
         true,
         3,
         json::array_t{},
         std::nullopt,
         true,
         bj::Outcome::Defeat},
        {"no own figures is a victory",
         settled_page(V::finalize, std::nullopt, " 7 "),
         logs,
         false,
         std::nullopt,
         json::array_t{},
         7,
         true,
         bj::Outcome::Victory},
        {"a fight waiting for its end",
         settled_page(V::waiting_end, 10, ""),
         logs,
         true,
         3,
         json::array_t{},
         std::nullopt,
         false,
         bj::Outcome::Victory},
        {"waiting or a timeout",
         settled_page(V::waiting_or_timeout, 10, ""),
         R"js(var list = 5;)js",
         true,
         0,
         json::array_t{},
         std::nullopt,
         false,
         bj::Outcome::Victory},
        {"a turn page", fight, logs + list, true, 3, std::nullopt, std::nullopt, false, std::nullopt},
        {"a turn page without its log", fight, "", true, 0, std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto page = ba::battle_log_page(c.page, log_of(c.text), c.text);
        EXPECT_EQ(page.fid, "300") << c.name;
        ASSERT_EQ(page.vitals.has_value(), c.vitals) << c.name;
        // The vitals are tied to the newest log entry they follow, 3 here, or to 0 when the page
        // came without a log. The expected number is read only in cases that have vitals.
        if (c.vitals)
        {
            EXPECT_EQ(page.vitals->after, *c.after) << c.name;
        }
        const bool log_read = c.text.find("logs") != std::string::npos;
        ASSERT_EQ(page.entries.has_value(), log_read) << c.name;
        if (log_read)
        {
            EXPECT_EQ(page.entries->newest, 3u) << c.name;
            EXPECT_EQ(page.entries->entries.front(), json::array({"c"})) << c.name;
        }
        EXPECT_EQ(page.stat_rows, c.rows) << c.name;
        EXPECT_EQ(page.exp, c.exp) << c.name;
        EXPECT_EQ(page.ended, c.ended) << c.name;
        EXPECT_EQ(page.outcome, c.outcome) << c.name;
    }
    // The table checks only the entry number, so this compares the figures themselves, field by
    // field.
    const auto own = ba::battle_log_page(settled_page(V::finished, 40, ""), log_of(logs), logs);
    EXPECT_EQ(own.vitals, (bl::FightLogVitals{.after = 3, .hp = 40, .hp_max = 100, .mp = 5, .mp_max = 20}));
}

// The intake as both callers use it: the web view's page callback and the
// executors hand only the record; its sides do the rest.
class BattleIntake : public ::testing::Test
{
protected:
    BattleIntake()
    {
        // The callbacks are set before the object goes into the record's slot, since the intake
        // looks for its sides there. They write into the fixture's vectors, which the tests then
        // count.
        auto made = std::make_shared<ba::IntakeSides>();
        made->attack.chat_line = [this](std::string text) {
            lines.push_back(std::move(text));
        };
        // A callback rather than a fixed value, so a test can switch the log off between two
        // pages.
        made->log.enabled = [this] {
            return log_on;
        };
        made->log.send = [this](bl::BattleLogPage page) {
            fed.push_back(std::move(page));
        };
        sides = made;
        *rozuz_ovezoz::locks::lock_named(battle.intake_sides, rozuz_ovezoz::plugins::battle::INTAKE_SIDES_SLOT) = made;
    }

    void ingest(parser::BattlePage page, std::string_view text)
    {
        // The epoch is read from the slot at the moment of the call, so the page is handed in
        // under the one that holds just then.
        ba::ingest_battle_page(
            battle,
            sink,
            std::move(page),
            text,
            rozuz_ovezoz::plugins::battle::page_slot::battle_page_epoch(battle.page));
    }

    rozuz_ovezoz::plugins::battle::BattleRecord battle;
    test_support::RecordingSink sink;
    std::shared_ptr<ba::IntakeSides> sides;
    bool log_on = true;
    std::vector<std::string> lines;
    std::vector<bl::BattleLogPage> fed;
};

// The two consumers differ in what they repeat: the log is fed by both copies of the page, while
// the attack is announced only for the first.
TEST_F(BattleIntake, every_page_feeds_the_log_and_a_new_fight_is_checked_for_an_attack)
{
    const std::string text = R"js(var logs = [1, [[0, "12:01"], "Бой между ", [1, 1, "X"], [1, 1, "X"], )js"
                             R"js([1, 2, "Странник"], " начался (нападение)"]];)js";
    ingest(attacked_page("910"), text);
    ingest(attacked_page("910"), text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Нападение: X ×2"}));
    ASSERT_EQ(fed.size(), 2u);
    EXPECT_EQ(fed.front().fid, "910");
    ASSERT_TRUE(fed.front().entries);
    EXPECT_EQ(fed.front().entries->newest, 1u);
    // The two pages are equal and make one event between them; the page with another fight id
    // below makes the second.
    EXPECT_EQ(sink.events().size(), 1u);

    // An empty fight id feeds neither; the slot still takes the page.
    ingest(attacked_page(""), text);
    EXPECT_EQ(fed.size(), 2u);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(sink.events().size(), 2u);

    // The log switched off feeds nothing; the attack check still runs.
    log_on = false;
    // A new fight id is needed here: under 910 the attack check would stay silent anyway, and the
    // test could not tell whether it still runs with the log off.
    ingest(attacked_page("911"), text);
    EXPECT_EQ(fed.size(), 2u);
    EXPECT_EQ(lines.size(), 2u);
}

} // namespace

} // namespace attack_test
