/*
 * Runs the battle turn planner on small hand-built pages and checks the exact form strings,
 * summaries and refusal texts it gives back. Each test fills a Turn, names the steps of the
 * sequence, and calls the planner, which works through them against the OD and MP on the page. A
 * result is either a plan or an error that carries its own partial plan, so refusals are checked
 * for both their text and what had been put together by then. In these cases a lone strike or a
 * lone block is refused, while two strikes, or a strike with a block, spell or item, pass.
 */
#include "ruzad_ived/plugins/battle/scenario/scenario.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace scenario_test
{

namespace
{

using namespace ruzad_ived::plugins::battle::scenario;
using namespace ruzad_ived::plugins::battle::scenario::config;
using ruzad_ived::plugins::battle::page::parser::InProgress;
using ruzad_ived::plugins::battle::page::parser::MagicSlot;
using ruzad_ived::plugins::battle::page::parser::SlotKind;

// Builds one magic entry as the page would list it. In this data pos_type is 2 for a block spell,
// 3 for other spells and 4 for potions and scrolls. A nonzero alchemy value reappears in the form
// string after the id: id 287 with alchemy 123456 becomes "287_123456@", while a spell without one
// becomes "144@".
MagicSlot slot(
    std::uint32_t id,
    std::string name,
    SlotKind::Variant kind,
    std::uint8_t pos_type,
    std::uint16_t mp,
    std::uint32_t od,
    std::uint64_t alchemy = 0)
{
    MagicSlot out;
    out.id = id;
    out.name = std::move(name);
    out.kind.variant = kind;
    out.pos_type = pos_type;
    out.mp_cost = mp;
    out.od_cost = od;
    out.alchemy = alchemy;
    return out;
}

// The slot kind decides which form string a spell ends up in: M goes to magic_field, U takes a
// zone in strikes_field, and B goes to block_field.
constexpr auto M = SlotKind::Variant::MSlot;
constexpr auto U = SlotKind::Variant::USlot;
constexpr auto B = SlotKind::Variant::BSlot;

// A turn page with 100 of 100 HP and MP, 150 OD and 30 OD a plain strike, and
// a scenario whose sequence holds only the rows a test names, all on.
struct Turn
{
    Turn()
    {
        page.own.name = "Странник";
        page.own.hp = page.own.hp_max = 100;
        page.own.mp = page.own.mp_max = 100;
        // The turn code settles the order in which zones are tried. With "abc" it is 3, 2, 0, 1,
        // so a first strike lands on legs in most expectations below; changing the code would
        // shift them.
        page.turn.vcode = "abc";
        page.turn.action_points = 150;
        page.turn.od_offset = 30;
        scenario = default_turn_scenario();
        // Spells and techs start switched off so that one appears in a plan only when a test picks
        // it. Block settings keep their defaults, which is why tests with a Block step but no
        // blocks_only call get the head and torso block.
        for (auto& pick : scenario.magic)
        {
            pick.on = false;
        }
        for (auto& pick : scenario.techs)
        {
            pick.on = false;
        }
    }

    void seq(std::initializer_list<SeqStepKind> kinds)
    {
        // Replaces the default sequence instead of adding to it. Order matters, because earlier
        // steps take OD and zones before later ones.
        scenario.seq.clear();
        for (const SeqStepKind kind : kinds)
        {
            scenario.seq.push_back(SeqStep{kind, true});
        }
    }

    // Turns on the pick with this id and sets its weight. An id that the default scenario does not
    // list changes nothing and reports nothing, so a misspelt one shows up only as a spell absent
    // from the plan.
    void pick_spell(std::string_view id, std::uint16_t weight = 100)
    {
        for (auto& pick : scenario.magic)
        {
            if (pick.id == id)
            {
                pick.on = true;
                pick.weight = weight;
            }
        }
    }

    // Zones are indexed 0 head, 1 torso, 2 belly, 3 legs. Doubles and triples left out of the call
    // are switched off, not kept at their defaults. Block spells in blocks.magic are untouched.
    void blocks_only(ZoneSet zones, std::array<bool, 6> doubles = {}, std::array<bool, 4> triples = {})
    {
        scenario.blocks.zones = zones;
        scenario.blocks.doubles = doubles;
        scenario.blocks.triples = triples;
    }

    // Reads the fields as they stand at the call, so a test can change OD, triggers or used codes
    // on the same Turn and plan again.
    TurnResult plan(bool two_mode = false) const
    {
        return plan_battle_turn(
            PlanInputs{.page = page, .scenario = scenario, .recovery = recovery, .scrolls = scrolls, .used = used},
            two_mode);
    }

    InProgress page;
    TurnScenario scenario;
    RecoveryConfig recovery;
    std::vector<ScrollUse> scrolls;
    // Codes of items already spent in this battle; they hold back picks set to OncePerBattle.
    std::vector<std::uint32_t> used;
};

using K = SeqStepKind;

TEST(BattleTurnPlanner, ZoneOrderFollowsTheTurnCode)
{
    EXPECT_EQ(zone_order(""), (std::array<std::uint8_t, 4>{2, 0, 1, 3}));
    EXPECT_EQ(zone_order("abc"), (std::array<std::uint8_t, 4>{3, 2, 0, 1}));
}

TEST(BattleTurnPlanner, StrikesPayTheSurchargeWithinTheBudget)
{
    // The outcome must not depend on fill_zones here: BasicHit gives the first strike and MultiHit
    // the second. Two strikes at 30 OD plus a surcharge of 25 for the second make the 85 in the
    // summary.
    for (const bool fill : {true, false})
    {
        Turn t;
        t.seq({K::BasicHit, K::MultiHit});
        t.scenario.hits.fill_zones = fill;
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_TRUE(result->summary.starts_with("ОД 85/150 · удары: ")) << result->summary;
        // "abc" tries legs, belly, head, torso; legs and head never go together.
        EXPECT_EQ(result->strikes_field, "2_0_0@3_0_0@");
        EXPECT_EQ(result->block_field, "");
        EXPECT_EQ(result->magic_field, "");
    }
}

TEST(BattleTurnPlanner, MagicStrikeWithoutEnoughMp)
{
    // The MP a strike may use is the lower of the player's MP and the page's mana cap. With 100 MP
    // and a cap of 3 the text reports 3; with 4 MP and no cap set here it reports 4. Both fall
    // short of the minimum of 5.
    for (const bool capped : {false, true})
    {
        Turn t;
        t.seq({K::BasicHit, K::Block});
        t.scenario.hits.mode = HitMode::Magical;
        t.scenario.hits.fill_zones = false;
        if (capped)
        {
            t.page.turn.mana_cap = 3;
        }
        else
        {
            t.page.own.mp = 4;
        }
        const auto result = t.plan();
        ASSERT_FALSE(result);
        const std::string available = capped ? "3" : "4";
        // The refusal ends with the partial plan's summary in brackets, so the expected text is
        // put together from the result itself; the summary is then pinned separately. The block is
        // still planned although the strike failed.
        EXPECT_EQ(
            result.error().text,
            "ход не отправлен: не хватает MP на магический удар — нужно минимум 5, доступно " + available +
                "; восстановите MP, уменьшите «ману удара» или переключитесь на физический удар [" +
                result.error().plan.summary + "]");
        EXPECT_EQ(result.error().plan.summary, "ОД 50/150 · блок: «Голова + Торс» 50");
        EXPECT_EQ(result.error().plan.block_field, "0_5_0");
    }

    // Same shortage, but fill_zones keeps its default. The strike then falls back to a physical
    // one, type 0 with no mana, and the turn goes through.
    Turn fill;
    fill.seq({K::BasicHit, K::Block});
    fill.scenario.hits.mode = HitMode::Magical;
    fill.page.own.mp = 4;
    const auto physical = fill.plan();
    ASSERT_TRUE(physical) << physical.error().text;
    EXPECT_EQ(physical->strikes_field, "3_0_0@");
}

TEST(BattleTurnPlanner, MagicStrikeMana)
{
    struct Case
    {
        std::uint16_t strike_mana;
        std::uint32_t mp;
        const char* strikes;
    };

    // Strike mana is held between 5 and the MP at hand: 0 is raised to 5, 500 is cut to the 120
    // available, and 30 passes unchanged. The 2 in the middle of the field marks a magical strike.
    const Case cases[] = {{0, 100, "3_2_5@"}, {500, 120, "3_2_120@"}, {30, 100, "3_2_30@"}};
    for (const Case& c : cases)
    {
        Turn t;
        t.seq({K::BasicHit, K::Block});
        t.scenario.hits.mode = HitMode::Magical;
        t.scenario.hits.strike_mana = c.strike_mana;
        t.page.own.mp = t.page.own.mp_max = c.mp;
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->strikes_field, c.strikes) << c.strike_mana;
    }
}

TEST(BattleTurnPlanner, AimUpgradesOneStrikePerPass)
{
    Turn t;
    // Aim adds no strike; it turns the planned one from type 0 into type 1. That raises its price
    // from 30 to 50 OD, and the 50 OD block brings the total to 100.
    t.seq({K::BasicHit, K::Aim, K::Block});
    const auto result = t.plan();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->strikes_field, "3_1_0@");
    EXPECT_TRUE(result->summary.starts_with("ОД 100/150 · удар: Ноги (Прицельный) 50 · блок: ")) << result->summary;
}

TEST(BattleTurnPlanner, FormStringsAndSummaryTexts)
{
    {
        Turn t;
        t.page.turn.action_points = 120;
        t.seq({K::BasicHit, K::Block});
        // One zone for the strike and one for the block leave the planner no choice, so the
        // strings can be compared in full: 30 for the torso strike and 30 for the belly block give
        // 60 of 120.
        t.scenario.hits.singles = {false, true, false, false};
        t.blocks_only({false, false, true, false});
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->summary, "ОД 60/120 · удар: Торс (Простой) 30 · блок: «Живот» 30");
        EXPECT_EQ(result->strikes_field, "1_0_0@");
        EXPECT_EQ(result->block_field, "2_10_0");
    }
    {
        Turn t;
        t.page.turn.action_points = 200;
        t.seq({K::Block});
        // Only the third double, head and legs, is on. Its field starts with zone 3, not with the
        // head, and the block alone is refused even though it uses just 80 of 200 OD.
        t.blocks_only({}, {false, false, true, false, false, false});
        const auto result = t.plan();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().plan.block_field, "3_13_0");
        EXPECT_EQ(
            result.error().text,
            "ход не отправлен: выбран только блок — нужен ещё удар или заклинание (включите «Заклинание» в сценарии "
            "хода или удар на «Удары и блоки») [ОД 80/200 · блок: «Голова + Ноги» 80]");
    }
    {
        Turn t;
        t.page.turn.action_points = 200;
        t.seq({K::BasicHit, K::SpellTech, K::UsePotion});
        t.pick_spell("water_ice_arrow");
        t.page.magic = {
            slot(144, "Ледяная стрела", M, 3, 50, 100),
            slot(287, "Зелье Лечения", M, 4, 0, 30, 123456),
        };
        // The potion is configured by a text id, while the plan reports the page's numeric code in
        // potion_codes. That code is what goes into used below.
        t.recovery.potions.items = {PotionUse{"lechenie", UseTrigger::OncePerBattle}};
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->magic_field, "144@287_123456@");
        EXPECT_EQ(result->potion_codes, (std::vector<std::uint32_t>{287}));
        EXPECT_EQ(
            result->summary,
            "ОД 160/200 · удар: Ноги (Простой) 30 · заклинание: Ледяная стрела 100 · предмет: Зелье Лечения 30");

        // Once 287 is marked as used, the OncePerBattle potion drops out and the rest of the plan
        // stays. Switching the trigger to EveryTurn brings it back with the same code still in
        // used.
        t.used = {287};
        const auto again = t.plan();
        ASSERT_TRUE(again) << again.error().text;
        EXPECT_EQ(again->magic_field, "144@");
        t.recovery.potions.items[0].trigger = UseTrigger::EveryTurn;
        EXPECT_EQ(t.plan()->magic_field, "144@287_123456@");
    }
}

TEST(BattleTurnPlanner, BlockSpells)
{
    struct Case
    {
        std::optional<std::uint16_t> max_mana;
        std::uint32_t mp;
        const char* block;
    };

    // The mana of a block spell starts at the slot's cost of 20. No limit gives 20, a limit of 10
    // is raised to 20, and a limit of 60 with only 45 MP gives 45.
    const Case cases[] = {{std::nullopt, 100, "0_29_20"}, {10, 100, "0_29_20"}, {60, 45, "0_29_45"}};
    for (const Case& c : cases)
    {
        Turn t;
        t.seq({K::BasicHit, K::Block});
        t.page.own.mp = c.mp;
        t.page.magic = {slot(29, "Магический Щит", B, 2, 20, 45)};
        t.scenario.blocks.magic[0].on = true;
        t.scenario.blocks.magic[0].max_mana = c.max_mana;
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->block_field, c.block);
    }
    Turn t;
    t.seq({K::BasicHit, K::Block});
    // The page lists no slot for the spell here, only its code in stand_in. The planner still
    // offers the block, with its name, 45 OD and 20 mana.
    t.page.stand_in = {29};
    t.scenario.blocks.magic[0].on = true;
    const auto result = t.plan();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(result->summary.ends_with("блок: «Магический Щит» 45 + 20 маны")) << result->summary;
}

TEST(BattleTurnPlanner, ZoneBlockChoice)
{
    {
        Turn t;
        t.seq({K::BasicHit, K::Block});
        // Every single zone and two doubles are allowed. The head and torso double wins over the
        // singles and over the other double.
        t.blocks_only({true, true, true, true}, {true, false, false, true, false, false});
        const auto result = t.plan();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->block_field, "0_5_0");
    }
    {
        Turn t;
        // The strike takes 30 of 70 OD, leaving 40, and the head block fits into that.
        t.page.turn.action_points = 70;
        t.seq({K::BasicHit, K::Block});
        t.blocks_only({true, true, true, true});
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->block_field, "0_4_0");
    }
    {
        // The block comes first and keeps back the OD of the strike after it.
        Turn t;
        // The same head block fitted into 40 OD above, so 70 would cover it. With 40 kept for the
        // strike only 30 remain, the block is dropped, and the lone strike is refused.
        t.page.turn.action_points = 70;
        t.page.turn.od_offset = 40;
        t.seq({K::Block, K::BasicHit});
        t.blocks_only({true, false, false, false});
        const auto result = t.plan();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().plan.block_field, "");
        EXPECT_EQ(result.error().plan.strikes_field, "3_0_0@");
        EXPECT_EQ(
            result.error().text,
            "ход не отправлен: только один удар — добавьте блок или заклинание [ОД 40/70 · удар: Ноги (Простой) 40]");
    }
}

TEST(BattleTurnPlanner, Refusals)
{
    {
        Turn t;
        t.seq({K::BasicHit, K::MultiHit});
        // Only head and legs are open. They cannot be struck in one turn, so MultiHit finds no
        // second zone and the refusal names this clash instead of a general lack of strikes.
        t.scenario.hits.singles = {true, false, false, true};
        const auto result = t.plan();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().text.starts_with(
            "ход не отправлен: Голова и Ноги нельзя бить в один ход — игра принимает только одну из них; "
            "включите ещё зону (Торс или Живот), блок или заклинание ["))
            << result.error().text;
    }
    {
        Turn t;
        // An empty sequence is a refusal with its own text, not an empty plan.
        t.seq({});
        const auto result = t.plan();
        ASSERT_FALSE(result);
        EXPECT_EQ(
            result.error().text,
            "ход не отправлен: ничего не составлено — проверьте зоны и тип удара на «Удары и блоки», выбор заклинаний "
            "и их веса на «Заклинания», и хватает ли ОД/MP [ОД 0/150]");
    }
    {
        Turn t;
        t.page.turn.action_points = 20;
        t.seq({K::BasicHit});
        const auto result = t.plan();
        ASSERT_FALSE(result);
        EXPECT_EQ(
            result.error().text,
            "ход не отправлен: не хватает ОД на удар — нужно 30, доступно 20 (ОД снижают усталость и эффекты вроде "
            "«мандарина»); снимите −ОД эффекты, возьмите оружие легче или включите «Заклинание» [ОД 0/20]");
    }
    {
        Turn t;
        t.seq({K::BasicHit, K::SpellTech});
        // The threshold is compared with MP as a share of the maximum: 30 of 100 is 30%, below
        // 40%. The spell costs 50 MP and could not be paid for either, but the threshold is the
        // reason reported.
        t.scenario.spells_min_mp_pct = 40;
        t.page.own.mp = 30;
        t.pick_spell("water_ice_arrow");
        t.page.magic = {slot(144, "Ледяная стрела", M, 3, 50, 100)};
        const auto result = t.plan();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().plan.summary.ends_with(" · заклинания пропущены: MP 30% < 40%"))
            << result.error().plan.summary;
        EXPECT_TRUE(result.error().text.starts_with(
            "ход не отправлен: заклинания пропущены по порогу MP (вкладка «Заклинания»), а без них ход не собирается; "
            "добавьте блок или снизьте порог ["))
            << result.error().text;
    }
}

TEST(BattleTurnPlanner, SpellsByWeightAndTwoSpellMode)
{
    Turn t;
    t.page.turn.action_points = 400;
    t.page.own.mp = t.page.own.mp_max = 300;
    t.seq({K::BasicHit, K::SpellTech});
    t.pick_spell("sp1", 100);
    t.pick_spell("sp2", 250);
    t.pick_spell("sp3", 100);
    // The page order differs from the weights on purpose. Code 49 comes first for its weight of
    // 250; the two at 100 follow in page order. One strike and three spells cost 330 of 400 OD.
    t.page.magic = {
        slot(55, "Уязвимость от огня", M, 3, 50, 100),
        slot(49, "Танец огня", M, 3, 50, 100),
        slot(37, "Огненная стрела", M, 3, 50, 100),
    };
    const auto plain = t.plan();
    ASSERT_TRUE(plain) << plain.error().text;
    EXPECT_EQ(plain->magic_field, "49@55@37@");
    // Exactly enough for the strike and two spells: 30 + 100 + 100 = 230.
    t.page.turn.action_points = 230;
    EXPECT_EQ(t.plan(false)->magic_field, "49@55@");

    // Two spells in the first pass; the third fits no more.
    t.scenario.select_two_spells = true;
    EXPECT_EQ(t.plan(true)->magic_field, "49@55@");
    // Without room for a second spell the two-spell call still gives a plan.
    t.page.turn.action_points = 130;
    const auto ruled = plan_turn(PlanInputs{
        .page = t.page,
        .scenario = t.scenario,
        .recovery = t.recovery,
        .scrolls = t.scrolls,
        .used = t.used});
    ASSERT_TRUE(ruled) << ruled.error().text;
    EXPECT_EQ(ruled->magic_field, "49@");
}

TEST(BattleTurnPlanner, StrikeSpellTakesAZone)
{
    Turn t;
    t.seq({K::BasicHit, K::SpellTech});
    t.pick_spell("water_ice_arrow");
    t.page.magic = {slot(144, "Ледяная стрела", U, 3, 50, 50)};
    // The dereference relies on the default scenario listing this id.
    auto& pick = *std::find_if(t.scenario.magic.begin(), t.scenario.magic.end(), [](const MagicPick& p) {
        return p.id == "water_ice_arrow";
    });
    // A limit of 3 is below the strike minimum, so the field still carries 5 mana. The OD total is
    // 50 for the spell, 30 for the plain strike and 25 surcharge, 105 in all.
    pick.max_mana = 3;
    const auto result = t.plan();
    ASSERT_TRUE(result) << result.error().text;
    // The basic strike took legs; the spell the next zone, with the second strike's surcharge.
    EXPECT_EQ(result->strikes_field, "2_144_5@3_0_0@");
    EXPECT_TRUE(result->summary.starts_with("ОД 105/150 · удары: Живот (Ледяная стрела) 50, Ноги (Простой) 30"))
        << result->summary;
}

TEST(BattleTurnPlanner, RecoveryAndScrolls)
{
    {
        Turn t;
        t.page.own.hp = 10;
        t.seq({K::BasicHit, K::HealHp});
        // Both spells fit the budget. The one chosen is neither first in the list nor cheaper in
        // OD, but it costs no MP.
        t.recovery.hp.heal_spells = {"Лечение", "Исцеление"};
        t.page.magic = {slot(162, "Лечение", M, 3, 10, 50), slot(388, "Исцеление", M, 3, 0, 70)};
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->magic_field, "388@");
    }
    {
        Turn t;
        t.page.own.hp = 10;
        t.seq({K::BasicHit, K::HealHp});
        // Both potions are on the page at 30 OD, and the one listed second is taken, so list order
        // does not settle the choice.
        t.recovery.hp.heal_potions = {"Превосходное Зелье Лечения", "Зелье Лечения"};
        t.page.magic = {
            slot(520, "Превосходное Зелье Лечения", M, 4, 0, 30, 1),
            slot(287, "Зелье Лечения", M, 4, 0, 30, 2)};
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->magic_field, "287_2@");
    }
    {
        // A both-ways potion from the HP step counts as the MP step too.
        Turn t;
        t.page.own.hp = 10;
        t.page.own.mp = 10;
        t.seq({K::BasicHit, K::HealHp, K::HealMp});
        t.recovery.hp.heal_potions = {"Зелье Энергии"};
        t.recovery.mp.use_spell = true;
        // The strike and the potion use 60 of 150 OD, so the 30 OD spell would still fit. It is
        // left out because the MP step is already served, not for lack of OD.
        t.page.magic = {slot(309, "Зелье Энергии", M, 4, 0, 30, 5), slot(85, "Источник", M, 3, 0, 30)};
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->magic_field, "309_5@");
    }
    {
        Turn t;
        t.seq({K::BasicHit, K::UseScroll});
        // Adding the first scroll would bring the total to only 140 of 150 OD, so the budget does
        // not keep it out. Its slot has id 0, and neither magic_field nor scroll_codes may mention
        // it.
        t.scrolls = {
            ScrollUse{"obnuleniya", UseTrigger::EveryTurn},
            ScrollUse{"svetlogo_udara", UseTrigger::OncePerBattle}};
        t.page.magic = {
            slot(0, "Свиток Обнуления", M, 4, 0, 10, 9),
            slot(274, "Свиток Светлого Удара", M, 4, 0, 100, 77)};
        const auto result = t.plan();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->magic_field, "274_77@");
        EXPECT_EQ(result->scroll_codes, (std::vector<std::uint32_t>{274}));
    }
}

} // namespace

} // namespace scenario_test
