#include "ruzad_ived/plugins/auto_invis/items.hpp"

#include <gtest/gtest.h>

namespace auto_invis_items_test
{

namespace
{

namespace ai = ruzad_ived::plugins::auto_invis::items;

// The table is compiled in: a row the consumables catalog does not know is a
// broken build, caught here rather than by a player.
TEST(InvisCatalog, every_row_resolves_in_the_consumables_catalog)
{
    for (const auto& row : ai::INVIS_ITEMS)
    {
        const auto name = ai::invis_item_name(row.id);
        EXPECT_TRUE(name.has_value()) << row.id;
        EXPECT_EQ(ai::find_invis_item(row.id), &row);
    }
}

TEST(InvisCatalog, names_durations_and_order_of_the_two_items)
{
    EXPECT_EQ(ai::invis_item_name("svitok_iskazhayuschego_tumana").value_or(""), "Свиток Искажающего Тумана");
    EXPECT_EQ(ai::invis_item_name("zelye_nevidimosti").value_or(""), "Зелье Невидимости");
    EXPECT_EQ(ai::INVIS_ITEMS[0].duration_ms, 3600000u);
    EXPECT_EQ(ai::INVIS_ITEMS[1].duration_ms, 10800000u);
}

TEST(InvisCatalog, an_id_outside_the_table_is_refused_with_the_catalog_text)
{
    // A consumable of the catalog that is no invisibility item, and no item at all.
    for (const char* id : {"sushi", "a", ""})
    {
        const auto name = ai::invis_item_name(id);
        ASSERT_FALSE(name.has_value()) << id;
        EXPECT_EQ(name.error(), "an invisibility item id must resolve in the consumables catalog");
        EXPECT_EQ(ai::find_invis_item(id), nullptr);
    }
}

} // namespace

} // namespace auto_invis_items_test
