/*
 * Tests how battle pages turn into reports of boss sightings. Pages are fed one at a time to
 * sightings_step, which keeps its memory of the fight in the record, so the order of the pages
 * matters: a running page can yield "seen", and the settled page that follows yields "killed" or
 * "left". The fixture replaces the record's ports with lambdas over its own fields, which lets a
 * test change the switches or the place between steps and collects what was reported in sent.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"

namespace sightings_test
{

namespace
{

namespace bs = rozuz_ovezoz::plugins::boss_sightings;
namespace parser = ruzad_ived::plugins::battle::page::parser;
namespace ps = rozuz_ovezoz::stores::player_state;

// A running fight's page. The enemy fills the single enemy field and the members fill the group
// list, the two places where a boss name can turn up.
parser::InProgress fight(std::string id, std::string enemy, std::vector<std::string> members = {})
{
    parser::InProgress page;
    page.fight_id = std::move(id);
    page.enemy.name = std::move(enemy);
    for (auto& name : members)
    {
        parser::GroupMember member;
        member.kind = 3;
        member.name = std::move(name);
        page.enemy_group.push_back(std::move(member));
    }
    return page;
}

// A settled page with the character's own health out of 100. The health and the log text are what
// tell victory, defeat and draw apart; an empty text leaves the log without entries.
parser::Settled ended(std::string id, std::uint32_t hp, parser::SettleKind::Variant kind, std::string log = "")
{
    parser::Settled page;
    page.fight_id = std::move(id);
    page.kind.variant = kind;
    page.own.emplace();
    page.own->hp = hp;
    page.own->hp_max = 100;
    if (!log.empty())
    {
        page.log.push_back({"12:00", std::move(log)});
    }
    return page;
}

class Sightings : public ::testing::Test
{
protected:
    Sightings()
    {
        record.ports.player_report_bosses = [this] {
            return player;
        };
        record.ports.global_report_bosses = [this] {
            return global;
        };
        record.ports.player_state = [this] {
            return where;
        };
        // Appends, so sent holds the reports of all steps so far and a repeated report would show
        // up as an extra entry.
        record.ports.report = [this](std::vector<bs::BossSighting> reports) {
            sent.insert(sent.end(), reports.begin(), reports.end());
        };
        where.tile_known = true;
        where.x = 45;
        where.y = 25;
    }

    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        for (const auto& s : sent)
        {
            out.push_back(s.boss + " " + std::string(bs::sighting_event_name(s.event)));
        }
        return out;
    }

    bs::SightingsRecord record;
    std::optional<bool> player;
    std::optional<bool> global;
    ps::PlayerState where;
    std::vector<bs::BossSighting> sent;
};

// The game shortens group list names longer than 18 letters; a shorter name
// is a whole one, however many bytes its Cyrillic letters take.
TEST(SightedBosses, a_member_names_a_boss_whole_or_shortened_past_eighteen_letters)
{
    struct Case
    {
        std::string member;
        std::vector<std::string> bosses;
    };

    // Letters are counted, not bytes. "Кхалганский налетчи" has 19 characters with the space, so
    // it may be a shortened name and matches the boss it begins. "Кхалганский налетч" has 18 and
    // is taken as a whole name that no boss bears, although it takes 35 bytes in UTF-8. The first
    // case shows that letter case is ignored and the boss's own spelling is returned.
    const Case cases[] = {
        {"громлех синезубый", {"Громлех Синезубый"}},
        {"Кхалганский налетчи", {"Кхалганский налетчик"}},
        {"Кхалганский налетч", {}},
        {"Озлобленный", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(bs::sighted_bosses("Волк", {c.member}), c.bosses) << c.member;
    }
}

TEST_F(Sightings, a_boss_is_reported_seen_once_with_its_tile_then_killed_once)
{
    (void)bs::sightings_step(record, fight("123", "Выползень"));
    (void)bs::sightings_step(record, fight("123", "Выползень"));
    // The same page arrives twice, yet only the first one reports.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        bs::sighting_json(sent.front()).dump(),
        R"({"boss":"Выползень","fight_id":"123","event":"seen","place":{"area":{"kind":"world","tile":"4-196"}}})");
    (void)bs::sightings_step(record, ended("123", 0, parser::SettleKind::Variant::waiting_end));
    (void)bs::sightings_step(record, ended("123", 5, parser::SettleKind::Variant::finished));
    (void)bs::sightings_step(record, ended("123", 5, parser::SettleKind::Variant::finished));
    // The waiting_end page added nothing even with health 0: the outcome is taken from the
    // finished page, here with health 5, and the second finished page is not reported again.
    EXPECT_EQ(events(), (std::vector<std::string>{"Выползень seen", "Выползень killed"}));
}

TEST_F(Sightings, a_draw_or_a_defeat_leaves_the_boss_alive)
{
    (void)bs::sightings_step(record, fight("1", "x", {"громлех синезубый"}));
    (void)bs::sightings_step(record, ended("1", 5, parser::SettleKind::Variant::finished, "Ничья"));
    (void)bs::sightings_step(record, fight("2", "Дух Бездны"));
    (void)bs::sightings_step(record, ended("2", 0, parser::SettleKind::Variant::finished));
    // Health 5 would mean a kill, but the log says "Ничья", so the first boss is "left"; health 0
    // is a defeat and gives the same event. The first boss is found in the group list, as the
    // enemy is only "x".
    EXPECT_EQ(
        events(),
        (std::vector<std::string>{
            "Громлех Синезубый seen",
            "Громлех Синезубый left",
            "Дух Бездны seen",
            "Дух Бездны left"}));
}

TEST_F(Sightings, nothing_is_reported_for_odd_fight_ids_switched_off_reports_or_an_unnamed_place)
{
    struct Case
    {
        std::string name;
        std::string fight_id;
        std::optional<bool> player;
        std::optional<bool> global;
        bool placed;
        bool reported;
    };

    // A fight id is accepted up to 20 digits. The character's switch wins over the global one when
    // it is set: false with true reports nothing, true with false reports. With neither set,
    // reports are on.
    const Case cases[] = {
        {"20 digits", std::string(20, '7'), std::nullopt, std::nullopt, true, true},
        {"21 digits", std::string(21, '7'), std::nullopt, std::nullopt, true, false},
        {"a letter", "12a", std::nullopt, std::nullopt, true, false},
        {"empty", "", std::nullopt, std::nullopt, true, false},
        {"off for the character", "5", false, true, true, false},
        {"off globally", "5", std::nullopt, false, true, false},
        {"on for the character", "5", true, false, true, true},
        {"no place", "5", std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases)
    {
        *rozuz_ovezoz::locks::lock_named(record.state, bs::SIGHTINGS_SLOT) = {};
        // The record's memory is reset along with the list, because several cases reuse fight "5"
        // and would otherwise count as already reported.
        sent.clear();
        player = c.player;
        global = c.global;
        where.tile_known = c.placed;
        const auto out = bs::sightings_step(record, fight(c.fight_id, "Королева Змей"));
        // The step's return value and the report port must agree: both are empty or both are not.
        EXPECT_EQ(!out.empty(), c.reported) << c.name;
        EXPECT_EQ(!sent.empty(), c.reported) << c.name;
    }
}

TEST_F(Sightings, a_held_back_boss_is_offered_again_with_the_next_page)
{
    where.tile_known = false;
    (void)bs::sightings_step(record, fight("9", "Выползень"));
    // Without a known tile the boss is not marked as reported, so the next page of the same fight
    // can still send it once the place is known.
    EXPECT_TRUE(sent.empty());
    where.tile_known = true;
    (void)bs::sightings_step(record, fight("9", "Выползень"));
    EXPECT_EQ(events(), (std::vector<std::string>{"Выползень seen"}));
}

} // namespace

} // namespace sightings_test
