/*
 * Checks how an attack on the player is read out of a battle log and announced. Tables pin the
 * pure steps first: the fight kind taken from the opening text, the participants read from one log
 * entry, the attackers as the defending side sees them, and the text built from them. The last
 * test runs the steps together through check_attack. Its AttackRecord carries the chat and
 * telegram callbacks and remembers between calls which fights were looked at, so the order of
 * calls in that test matters.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/plugins/battle_attack/battle_attack.hpp"

namespace
{

namespace ba = rozuz_ovezoz::plugins::battle_attack;
namespace parser = ruzad_ived::page::battle::parser;

// Each name gets a count of 1 and no mark, so the formatted text has no ×N and no bracket and
// shows only where the list is cut.
std::vector<ba::Attacker> named(std::initializer_list<std::string> names)
{
    std::vector<ba::Attacker> out;
    for (const auto& name : names)
    {
        out.push_back(ba::Attacker{.name = name, .x = std::nullopt, .count = 1});
    }
    return out;
}

TEST(AttackNotices, attackers_are_listed_five_at_most_with_their_marks_and_counts)
{
    struct Case
    {
        std::vector<ba::Attacker> attackers;
        std::string text;
    };

    // Seven names print the first five and then +2 for the remaining 7 − 5, while exactly five
    // print no remainder. A line break inside a name is dropped, not turned into a space.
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

TEST(AttackNotices, only_the_defending_side_of_an_attack_is_told)
{
    const std::string own = "Странник";
    const std::string enemy = "Очень длинное имя разбойника";
    // substr counts bytes: «Очень» takes 10, the space 1 and «длин» 8, so 19 bytes end on a whole
    // character.
    const std::string shortened = enemy.substr(0, 19);

    struct Case
    {
        std::string name;
        std::string kind;
        std::vector<ba::LogParticipant> participants;
        std::optional<std::vector<ba::Attacker>> attackers;
    };

    // Participants are name, side and mark. Equal pairs of name and mark are added up in
    // first-seen order, so X [3] twice and X unmarked once give two entries. With nobody on the
    // other side the answer is nullopt, not an empty list.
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

TEST(AttackNotices, the_kind_is_the_first_group_not_starting_with_a_digit)
{
    EXPECT_EQ(ba::fight_kind_text(" (12:30) (нападение)js"), "нападение");
    EXPECT_EQ(ba::fight_kind_text(" ( бой ) (нападение)js"), "бой");
    EXPECT_EQ(ba::fight_kind_text(" (12:30)js"), "");
    EXPECT_EQ(ba::fight_kind_text(" (открыт"), "");
    // A nested bracket starts the group afresh, so the innermost text wins. An unclosed group, as
    // in the case above, counts as no kind at all.
    EXPECT_EQ(ba::fight_kind_text(" (a (b) c)js"), "b");
}

TEST(AttackNotices, participants_are_read_from_their_parts_only)
{
    // Marks are accepted as a number (7) or as digits in a string ("8"). Side 300 drops W and a
    // leading 2 drops V, but a mark of 70000 drops only the mark and Big stays in the list. Plain
    // strings and the time part are passed over.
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
    record.chat_line = [&](std::string text) {
        lines.push_back(std::move(text));
    };
    record.telegram = [&](std::string title, std::string body) {
        telegram.push_back(title + " / " + body);
    };
    // The log is newest first, so the opening with the participants and the kind is the last
    // entry, behind the blow.
    const std::string text =
        R"js(var logs = [2, [[0, "12:02"], "удар"], [[0, "12:01"], "Бой между ", [1, 1, "X"], [1, 1, "X"], )js"
        R"js([1, 2, "Странник"], " начался (12:01) (нападение)"]];)js";
    ba::check_attack(record, attacked_page("900"), text);
    ba::check_attack(record, attacked_page("900"), text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Нападение: X ×2"}));
    EXPECT_EQ(telegram, (std::vector<std::string>{"Нападение / X ×2"}));
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 900 — Нападение: X ×2"));

    // Our own attack is only logged.
    const std::string ours =
        R"js(var logs = [1, [[0, "12:01"], "Бой между ", [1, 1, "Странник"], [1, 2, "X"], " начался (нападение)"]];)js";
    ba::check_attack(record, attacked_page("901"), ours);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(test_support::has_line(
        capture,
        "INFO rozuz_ovezoz::plugins::battle_attack: battle attack: fight 901 «нападение» — we aren't the defending "
        "side, not announced"));

    // An opening entry out of view ends the check for that fight.
    const std::string scrolled = R"js(var logs = [5, [[0, "12:09"], "удар"]];)js";
    ba::check_attack(record, attacked_page("902"), scrolled);
    // This is the log that announced fight 900, so the silence here comes from the record having
    // fight 902 down as looked at, not from what the log says.
    ba::check_attack(record, attacked_page("902"), text);
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
