#include "ruzad_ived/page/inventory.hpp"

#include <gtest/gtest.h>

namespace
{

namespace inv = ruzad_ived::page::inventory;

TEST(BaitItemKind, matches_the_two_summoning_items_as_game_names)
{
    EXPECT_EQ(inv::bait_item_kind("Приманка Для Ботов"), inv::BaitKind::Bait);
    EXPECT_EQ(inv::bait_item_kind("  приманка  для ботов "), inv::BaitKind::Bait);
    EXPECT_EQ(inv::bait_item_kind("ПЛАНАРНЫЙ ПРИЗЫВ"), inv::BaitKind::Planar);
    EXPECT_EQ(inv::bait_item_kind("Приманка"), std::nullopt);
    EXPECT_EQ(inv::bait_item_kind("Свиток Защиты"), std::nullopt);
    EXPECT_EQ(inv::bait_item_kind(""), std::nullopt);
    EXPECT_EQ(inv::bait_item_name(inv::BaitKind::Bait), "Приманка Для Ботов");
    EXPECT_EQ(inv::bait_item_name(inv::BaitKind::Planar), "Планарный Призыв");
}

} // namespace
