#include "ruzad_ived/plugins/movement/islands.hpp"

#include <set>

#include <gtest/gtest.h>

namespace
{

namespace isl = ruzad_ived::plugins::movement::islands;

TEST(Islands, tables_hold_three_islands_and_seventeen_spots)
{
    ASSERT_EQ(isl::ISLANDS.size(), 3U);
    EXPECT_EQ(isl::ISLANDS[0].name, "Остров Туротор");
    EXPECT_EQ(isl::ISLANDS[1].landing, "28-462");
    EXPECT_EQ(isl::ISLANDS[2].scroll, "Телепорт (Форт Звенящей Листвы)");

    ASSERT_EQ(isl::ISLAND_SPOTS.size(), 17U);
    std::set<std::string_view> tiles;
    int on_six = 0;
    for (const auto& spot : isl::ISLAND_SPOTS)
    {
        EXPECT_TRUE(tiles.insert(spot.tile).second) << spot.tile;
        EXPECT_EQ(spot.tile.size(), 6U) << spot.tile;
        EXPECT_GE(spot.level, 17) << spot.tile;
        EXPECT_LE(spot.level, 28) << spot.tile;
        // The island follows from the tile's area.
        EXPECT_EQ(spot.island, spot.tile.starts_with("11-") ? 6 : 7) << spot.tile;
        EXPECT_TRUE(spot.tile.starts_with("11-") || spot.tile.starts_with("28-")) << spot.tile;
        on_six += spot.island == 6 ? 1 : 0;
    }
    EXPECT_EQ(on_six, 9);
    EXPECT_EQ(isl::ISLAND_SPOTS.front().monsters, "Медведи");
    EXPECT_EQ(isl::ISLAND_SPOTS.back().tile, "28-495");
}

TEST(Islands, finds_islands_by_id_from_six_to_eight)
{
    for (std::uint8_t id : {6, 7, 8})
    {
        const auto* island = isl::island_by_id(id);
        ASSERT_NE(island, nullptr);
        EXPECT_EQ(island->id, id);
    }
    for (std::uint8_t id : {0, 2, 5, 9, 255})
    {
        EXPECT_EQ(isl::island_by_id(id), nullptr) << int(id);
    }
    EXPECT_EQ(isl::FALLBACK_SCROLL_NAME, "Телепорт");
    EXPECT_EQ(isl::FALLBACK_ISLAND_NAME, "остров");
}

TEST(Islands, finds_spots_by_their_exact_tile)
{
    const auto* gate = isl::island_by_tile("28-462");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->level, 25);
    EXPECT_EQ(gate->island, 7);
    EXPECT_EQ(isl::island_by_tile("11-396")->level, 18);
    for (const char* miss : {"11-398", "11-397 ", " 11-397", "11-0397", "", "36-307"})
    {
        EXPECT_EQ(isl::island_by_tile(miss), nullptr) << miss;
    }
}

} // namespace
