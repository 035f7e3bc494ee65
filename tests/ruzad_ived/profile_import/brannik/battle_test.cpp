/*
 * Checks how the attributes of one imported battle group element are turned into a battle group
 * configuration, with warnings for what can't be carried over exactly. The ability tables come
 * first, since numeric ids in the profile are resolved through them to names, potions and classes.
 * The group tests then pass small attribute maps through read_group and inspect recovery, magic
 * and technique picks, step order, hits and stop rules. Ids are claimed by the first list that
 * holds them, so the lists interact.
 */
#include "ruzad_ived/profile_import/brannik/battle.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brannik_battle_test
{

namespace
{

namespace bb = ruzad_ived::profile_import::brannik::battle;
namespace cfg = ruzad_ived::plugins::battle::scenario::config;
using ruzad_ived::profile_import::XmlElement;

// Keeps the filled group and its warnings together, as the reader writes into both.
struct Read
{
    cfg::BattleGroup group;
    std::vector<std::string> warnings;
};

Read read_group(const std::map<std::string, std::string, std::less<>>& attributes, bool players = false)
{
    XmlElement element("LezBotsGroup");
    element.attributes = attributes;
    Read out;
    // The name has to be set before reading, because the warnings quote it.
    out.group.name = "Г";
    bb::read_user_battle_group(element, out.group, players, out.warnings);
    return out;
}

bool warned(const Read& read, const std::string& line)
{
    // The whole line must match, so these checks also fix the wording, the order of listed items
    // and the numbers in a warning.
    return std::ranges::find(read.warnings, line) != read.warnings.end();
}

// The id must be one present in the group's magic list, as the search result is dereferenced
// directly. The reference points into the given Read, which has to outlive it.
const cfg::MagicPick& magic(const Read& read, std::string_view id)
{
    return *std::ranges::find(read.group.scenario.magic, id, &cfg::MagicPick::id);
}

// Takes just the kinds, in order, so the sequence can be compared without the other step fields.
std::vector<cfg::SeqStepKind> kinds(const Read& read)
{
    std::vector<cfg::SeqStepKind> out;
    for (const auto& step : read.group.scenario.seq)
    {
        out.push_back(step.kind);
    }
    return out;
}

TEST(BrannikAbilities, NamesPotionsAndCatalogues)
{
    EXPECT_EQ(bb::ability_name(0), "Простой");
    // Some ids have their own number as a name, which is not the same as an unknown id: those give
    // an empty string, as 34 and 522 do below.
    EXPECT_EQ(bb::ability_name(332), "332");
    EXPECT_EQ(bb::ability_name(340), "Крик Баньши ") << "the trailing blank is the game's";
    EXPECT_EQ(bb::ability_name(521), "Превосходное Зелье Маны");
    EXPECT_EQ(bb::ability_name(34), "");
    EXPECT_EQ(bb::ability_name(522), "");
    EXPECT_EQ(bb::ability_name(4294967295U), "");

    const auto by_name = bb::recovery_potion(320, bb::ability_name(320));
    ASSERT_TRUE(by_name);
    EXPECT_EQ(by_name->key, "vosst_hp");
    // The empty name shows that the id alone is enough to find this potion, which restores both HP
    // and mana.
    const auto both = bb::recovery_potion(337, "");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->key, "tykvennoe");
    EXPECT_EQ(both->kind, bb::PotionClass::Both);
    EXPECT_FALSE(bb::recovery_potion(289, bb::ability_name(289))) << "a buff potion is no recovery potion";

    // None doesn't mean an unknown id: 287 turns up below as a healing potion, and 2 has a name
    // but nothing to map to.
    const std::pair<std::uint32_t, bb::AbilityClass> classes[] = {
        {29, bb::AbilityClass::BlockMagic},
        {383, bb::AbilityClass::BlockMagic},
        {162, bb::AbilityClass::Magic},
        {272, bb::AbilityClass::Magic},
        {356, bb::AbilityClass::Technique},
        {405, bb::AbilityClass::Technique},
        {287, bb::AbilityClass::None},
        {2, bb::AbilityClass::None},
    };
    for (const auto& [id, kind] : classes)
    {
        EXPECT_EQ(bb::ability_class(id), kind) << id;
    }
}

TEST(BrannikBattleGroup, AnEmptyElementTakesEveryDefault)
{
    // Missing attributes are not an error. Each pick list that should have been there can add a
    // warning, so only a lower bound is checked along with the first line.
    const Read read = read_group({});
    ASSERT_GE(read.warnings.size(), 5U);
    EXPECT_EQ(
        read.warnings[0],
        "Группа «Г»: список SpellsRestoreHp в профиле пуст (Brannik брал все умения) — отметьте нужные вручную.");
    EXPECT_EQ(read.group.recovery.hp.mode, cfg::HpRecoveryMode::Threshold);
    EXPECT_EQ(read.group.recovery.hp.threshold, 50);
    EXPECT_EQ(read.group.recovery.mp.mode, cfg::MpRecoveryMode::Threshold);
    EXPECT_EQ(read.group.recovery.mp.threshold, 50);
    // The complete catalogue is present even when nothing is chosen: entries are switched off, not
    // left out, so they can be ticked by hand later.
    EXPECT_EQ(read.group.scenario.magic.size(), 58U);
    EXPECT_TRUE(std::ranges::all_of(read.group.scenario.magic, [](const auto& pick) {
        return !pick.on && pick.weight == 100 && !pick.max_mana;
    }));
    EXPECT_EQ(read.group.scenario.techs.size(), 64U);
    EXPECT_EQ(read.group.scenario.techs.front().id, "t1");
    EXPECT_TRUE(std::ranges::none_of(read.group.scenario.techs, &cfg::TechPick::on));
    const auto& seq = read.group.scenario.seq;
    ASSERT_EQ(seq.size(), 10U);
    // The steps are addressed by position here. Without block spells the block step sits at index
    // 5; the list test below shows it moving.
    EXPECT_EQ(seq[5].kind, cfg::SeqStepKind::Block);
    EXPECT_TRUE(seq[5].enabled);
    EXPECT_FALSE(seq[1].enabled) << "nothing to heal with";
    EXPECT_EQ(read.group.stop.hp_below, (cfg::ToggleThreshold{.on = false, .percent = 25}));
    EXPECT_EQ(read.group.stop.mp_below, (cfg::ToggleThreshold{.on = false, .percent = 25}));
    EXPECT_FALSE(read.group.stop.bloody);
}

TEST(BrannikBattleGroup, ListsPicksAndWhatIsNotCarried)
{
    // Blanks are trimmed, the repeated 37 counts once and the empty entry is skipped. 37 becomes
    // sp3 and 357 becomes t2, both with the hit list's 50, while 356 from the misc list becomes t1
    // with 25. What can't be mapped is reported: "abc" as text, 522 as a bare number because it
    // has no name, and 2 with its name.
    const Read hits = read_group({{"SpellsHits", "37, 37,abc,,357"}, {"SpellsMisc", "522,2,356"}});
    EXPECT_TRUE(magic(hits, "sp3").on);
    EXPECT_EQ(magic(hits, "sp3").weight, 50);
    ASSERT_GE(hits.group.scenario.techs.size(), 2U);
    EXPECT_EQ(hits.group.scenario.techs[0].id, "t2") << "priority 50 comes before 25, whatever the catalogue order";
    EXPECT_TRUE(hits.group.scenario.techs[0].on);
    EXPECT_EQ(hits.group.scenario.techs[1].id, "t1");
    EXPECT_TRUE(hits.group.scenario.techs[1].on);
    EXPECT_FALSE(hits.group.scenario.techs[2].on);
    EXPECT_TRUE(warned(hits, "Группа «Г»: нет в справочнике Keldmark и не перенесены — «abc», 522, Стрела Духа (2)."))
        << hits.warnings.size();

    // 37 stands in two lists. The healing list is handled first and is switched off, which also
    // shows that the flag is read regardless of case. The id is taken as seen there, so the hit
    // list can't switch it on again.
    const Read off_first = read_group({{"SpellsRestoreHp", "37"}, {"DoRestoreHp", "FALSE"}, {"SpellsHits", "37"}});
    EXPECT_FALSE(magic(off_first, "sp3").on) << "an off list still marks its ids as seen";

    // One list feeds several places: 162 becomes a heal spell, 287 and 320 become potions, and 37,
    // an attack spell, goes to the magic picks with weight 100. The 50% in the warning is the
    // default threshold, as RestoreHp isn't given.
    const Read heal = read_group({{"SpellsRestoreHp", "162,287,85,320,37"}});
    EXPECT_EQ(heal.group.recovery.hp.heal_spells, (std::vector<std::string>{"Лечение"}));
    EXPECT_EQ(heal.group.recovery.hp.heal_potions, (std::vector<std::string>{"lechenie", "vosst_hp"}));
    EXPECT_TRUE(heal.group.recovery.mp.use_spell);
    EXPECT_EQ(magic(heal, "sp7").on, false) << "a heal spell goes to the heal spells, not to the magic picks";
    EXPECT_EQ(magic(heal, "sp3").weight, 100);
    EXPECT_TRUE(warned(
        heal,
        "Группа «Г»: умения из списка лечения (Огненная стрела) в Brannik шли в ход только при HP не выше 50%, а в "
        "Keldmark — всегда, когда хватает ОД."));

    // A chosen block spell moves the block step from index 5 to 3, ahead of the spell and
    // technique steps. DoBlocks="false" doesn't switch that spell off, so the step has to stay
    // enabled for the spell to be used.
    const Read blocks = read_group({{"SpellsBlocks", "29"}, {"DoBlocks", "false"}});
    EXPECT_EQ(
        kinds(blocks),
        (std::vector<cfg::SeqStepKind>{
            cfg::SeqStepKind::BasicHit,
            cfg::SeqStepKind::HealHp,
            cfg::SeqStepKind::HealMp,
            cfg::SeqStepKind::Block,
            cfg::SeqStepKind::SpellTech,
            cfg::SeqStepKind::Tech,
            cfg::SeqStepKind::MultiHit,
            cfg::SeqStepKind::Aim,
            cfg::SeqStepKind::UsePotion,
            cfg::SeqStepKind::UseScroll}));
    EXPECT_TRUE(blocks.group.scenario.seq[3].enabled) << "a block spell that is on keeps the block step";
    EXPECT_TRUE(blocks.group.scenario.blocks.magic[0].on);
    EXPECT_FALSE(blocks.group.scenario.blocks.magic[1].on);
}

TEST(BrannikBattleGroup, ThresholdsHitsAndStops)
{
    // Percentages are pulled into 1 to 99 rather than rejected: 0 becomes 1 and 150 becomes 99.
    const Read low = read_group({{"RestoreHp", "0"}, {"StopLowHp", "0"}, {"StopLowMa", "150"}});
    EXPECT_EQ(low.group.recovery.hp.threshold, 1);
    EXPECT_EQ(low.group.stop.hp_below.percent, 1);
    EXPECT_EQ(low.group.stop.mp_below.percent, 99);

    // 100 isn't clamped to 99 here but selects the every-turn mode. The threshold then keeps the
    // configuration's default value. The one potion listed is enough to enable the healing step at
    // index 1.
    const Read always = read_group({{"RestoreHp", "100"}, {"SpellsRestoreHp", "287"}});
    EXPECT_EQ(always.group.recovery.hp.mode, cfg::HpRecoveryMode::Always);
    EXPECT_EQ(always.group.recovery.hp.threshold, cfg::BattleGroup{}.recovery.hp.threshold);
    EXPECT_TRUE(always.group.scenario.seq[1].enabled);
    EXPECT_TRUE(warned(
        always,
        "Группа «Г»: в Brannik лечение работало при любом HP (порог 100) — перенесено как «Каждый ход», и зелья из "
        "списка будут выпиваться даже при полном здоровье. Задайте порог на вкладке «Восстановление», чтобы их "
        "беречь."));

    // With ordinary hits off, the strike mana is held between 5 and 999, and text that is no
    // number also ends at 5.
    for (const auto& [mana, expected] : {std::pair{"2000", 999}, std::pair{"3", 5}, std::pair{"x", 5}})
    {
        const Read magical = read_group({{"DoHits", "false"}, {"MagHits", mana}});
        EXPECT_EQ(magical.group.scenario.hits.mode, cfg::HitMode::Magical);
        EXPECT_EQ(magical.group.scenario.hits.strike_mana, expected) << mana;
        EXPECT_FALSE(magical.group.scenario.hits.fill_zones);
    }

    // The blanks around the flag must be ignored. As the players group, this element also gets the
    // bloody-attack stop, and with DoExit off the narrower rule for closing the client can't be
    // expressed, hence the warning.
    const Read instant = read_group({{"DoStopNow", " true "}, {"DoExit", "false"}}, true);
    EXPECT_TRUE(instant.group.stop.bloody);
    EXPECT_FALSE(instant.group.stop.logout);
    EXPECT_TRUE(warned(
        instant,
        "Группа «Г»: «закрыть клиент при кровавом нападении» не перенесено — в Keldmark клиент закрывается при любой "
        "остановке группы, а здесь бой останавливается и без кровавого нападения."));

    // With no attributes, both the bloody stop and the logout are on for players, so nothing is
    // lost and no warning is due. The search uses a word fragment, so a reworded warning on the
    // subject would be caught as well.
    const Read none = read_group({}, true);
    EXPECT_TRUE(none.group.stop.bloody);
    EXPECT_TRUE(none.group.stop.logout);
    EXPECT_TRUE(std::ranges::none_of(none.warnings, [](const std::string& line) {
        return line.find("кровавом") != std::string::npos;
    }));
    EXPECT_FALSE(read_group({}, false).group.stop.bloody) << "only the players group reads the bloody rule";

    // The logout applies to whatever stops the group, so combining it with a low-mana stop widens
    // the old behaviour, and the warning must say so.
    const Read exit = read_group({{"DoExit", "true"}, {"DoStopLowMa", "true"}});
    EXPECT_TRUE(exit.group.stop.logout);
    EXPECT_TRUE(warned(
        exit,
        "Группа «Г»: Brannik закрывался только при остановке «сразу», Keldmark закроется и при остановке по HP / MP."));
}

} // namespace

} // namespace brannik_battle_test
