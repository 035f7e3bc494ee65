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

#include "ruzad_ived/plugins/movement/stand_in_world.hpp"

namespace islands_test
{

namespace
{

TEST(Islands, spot_labels_and_areas)
{
    EXPECT_EQ(isl::spot_label(isl::ISLAND_SPOTS[0]), "Медведи (11-397)");
    EXPECT_EQ(isl::area_of_tile_id("11-398"), 11);
    EXPECT_EQ(isl::area_of_tile_id(" 28 -462"), 28);
    EXPECT_EQ(isl::area_of_tile_id("+28-462"), 28);
    EXPECT_EQ(isl::area_of_tile_id("300-1"), std::nullopt);
    EXPECT_EQ(isl::area_of_tile_id("x-1"), std::nullopt);
    EXPECT_EQ(isl::area_of_tile_id("11"), std::nullopt);
    EXPECT_TRUE(isl::same_area("11-397", "11-488"));
    EXPECT_FALSE(isl::same_area("11-397", "111-1"));
    EXPECT_FALSE(isl::same_area("x-1", "x-1"));
}

TEST(Islands, times_of_day)
{
    EXPECT_EQ(isl::parse_time_of_day("7:05"), 25500U);
    EXPECT_EQ(isl::parse_time_of_day("+7:+05"), 25500U);
    EXPECT_EQ(isl::parse_time_of_day("0:00"), 0U);
    for (const char* text : {"24:00", "12:60", "12", "12:5x", " 7:05", ":05", "7:", "-1:00", "99999999999:00"})
    {
        EXPECT_EQ(isl::parse_time_of_day(text), std::nullopt) << text;
    }
}

TEST(Islands, the_scheduled_spot_needs_a_sound_schedule_on_the_same_island)
{
    using Schedule = ruzad_ived::plugins::movement::settings::island::IslandSchedule;
    const Schedule good{.enabled = true, .from = "22:00", .to = "08:00", .target = " 11-488 "};
    EXPECT_EQ(
        isl::scheduled_island_spot(good, "11-397"),
        (isl::ScheduledSpot{.tile = "11-488", .from = 79200, .to = 28800}));

    struct Case
    {
        const char* what;
        Schedule schedule;
        const char* main;
    };

    const Case none[] = {
        {"disabled", {.enabled = false, .from = "22:00", .to = "08:00", .target = "11-488"}, "11-397"},
        {"bad time", {.enabled = true, .from = "22:00", .to = "8", .target = "11-488"}, "11-397"},
        {"equal times", {.enabled = true, .from = "08:00", .to = "8:00", .target = "11-488"}, "11-397"},
        {"other island", {.enabled = true, .from = "22:00", .to = "08:00", .target = "28-462"}, "11-397"},
        {"same spot", {.enabled = true, .from = "22:00", .to = "08:00", .target = "11-397"}, "11-397"},
        {"unknown main", {.enabled = true, .from = "22:00", .to = "08:00", .target = "11-488"}, "11-398"},
    };
    for (const auto& c : none)
    {
        EXPECT_EQ(isl::scheduled_island_spot(c.schedule, c.main), std::nullopt) << c.what;
    }
}

TEST(Islands, the_destination_island_on_the_stand_in_world)
{
    const auto& world = test_grid::stand_in_world();
    const auto* seven = isl::destination_island("8-197", "28-495", world);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->id, 7);
    EXPECT_EQ(isl::destination_island("11-397", "28-495", world), nullptr) << "the origin is on an island";
    EXPECT_EQ(isl::destination_island("8-197", "12-521", world), nullptr) << "a mainland destination";
}

} // namespace

} // namespace islands_test
