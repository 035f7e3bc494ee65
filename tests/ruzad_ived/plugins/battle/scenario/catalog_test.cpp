#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"

#include <gtest/gtest.h>

namespace scenario_catalog_test
{

namespace
{

using namespace ruzad_ived::plugins::battle::scenario::catalog;

TEST(BattleCatalog, TablesHoldTheirCounts)
{
    std::size_t labels = 0;
    std::size_t costs = 0;
    for (const ActionEntry& entry : ACTIONS)
    {
        labels += entry.has_label ? 1 : 0;
        costs += (entry.mp_cost != 0 || entry.od_cost != 0) ? 1 : 0;
    }
    EXPECT_EQ(labels, 333U);
    EXPECT_EQ(costs, 327U);
    std::size_t spells_on = 0;
    for (const SpellRow& row : SPELLS)
    {
        spells_on += row.default_on ? 1 : 0;
    }
    std::size_t techs_on = 0;
    for (const TechniqueRow& row : TECHNIQUES)
    {
        techs_on += row.default_on ? 1 : 0;
    }
    EXPECT_EQ(spells_on, 17U);
    EXPECT_EQ(techs_on, 9U);
    std::size_t battle_scrolls = 0;
    for (const ScrollRow& row : SCROLLS)
    {
        battle_scrolls += row.battle_code != 0 ? 1 : 0;
    }
    EXPECT_EQ(battle_scrolls, 9U);
    // The cost table here, not the page reader's slot table: 403 costs no MP.
    EXPECT_EQ(mp_cost(403), 0);
    EXPECT_EQ(od_cost(403), 100U);
}

TEST(BattleCatalog, Labels)
{
    struct Case
    {
        std::uint32_t number;
        const char* action;
        const char* block;
    };

    const Case cases[] = {
        {0, "Простой", "Простой"},
        {3, "Удар Разума", "Удар Разума"},
        {5, "Голова + торс (50)", "Голова + Торс"},
        {13, "Ноги + голова (80)", "Голова + Ноги"},
        {28, "Торс + живот + ноги (90) [Щ]", "Торс + Живот + Ноги"},
        {29, "Магический Щит", "Магический Щит"},
        {34, "#34", "block#34"},
        {332, "332", "332"},
        {340, "Крик Баньши ", "Крик Баньши "},
        {521, "Превосходное Зелье Маны", "Превосходное Зелье Маны"},
        {522, "#522", "block#522"},
        {600, "#600", "block#600"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(action_label(c.number), c.action) << c.number;
        EXPECT_EQ(label_of_block(c.number), c.block) << c.number;
    }
}

TEST(BattleCatalog, CostListAndNumbersPastTheTables)
{
    const std::uint32_t actions[] = {144, 287};
    EXPECT_EQ(cost_list(actions), "Ледяная стрела 100, Зелье Лечения 30");
    const std::uint32_t far[] = {9999};
    EXPECT_EQ(cost_list(far), "#9999 0");
    EXPECT_EQ(od_cost(522), 0U);
    EXPECT_EQ(mp_cost(4294967295U), 0);
    EXPECT_EQ(cost_list({}), "");
}

TEST(BattleCatalog, Lookups)
{
    const PotionRow* cure = find_potion_by_name("Зелье Лечения");
    ASSERT_NE(cure, nullptr);
    EXPECT_EQ(cure->item_code, 287U);
    EXPECT_EQ(cure->kind, POTION_HP);
    const PotionRow* energy = find_potion("energii");
    ASSERT_NE(energy, nullptr);
    EXPECT_EQ(energy->kind, POTION_BOTH);
    const ScrollRow* reset = find_scroll("obnuleniya");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->battle_code, 0U);
    EXPECT_EQ(find_spell("SP1"), nullptr);
    ASSERT_NE(find_block_spell("bsp6"), nullptr);
    EXPECT_EQ(find_block_spell("bsp6")->number, 383U);
    EXPECT_TRUE(is_technique_number(403));
    EXPECT_FALSE(is_technique_number(352));
    const auto option = block_option(26);
    ASSERT_TRUE(option);
    EXPECT_EQ(option->shape, BlockShape::Triple);
    EXPECT_EQ(option->index, 2);
    EXPECT_FALSE(block_option(29));
}

} // namespace

} // namespace scenario_catalog_test
