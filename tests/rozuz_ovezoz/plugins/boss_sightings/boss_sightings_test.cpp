// The place labels of a sighting and of the battle's clan alert: the world
// map's square codes and the text naming where the character stands.

#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace boss_sightings_test
{

namespace
{

namespace bs = rozuz_ovezoz::plugins::boss_sightings;

TEST(SightingPlaceLabels, map_squares_cover_the_map_and_nothing_beyond)
{
    struct Case
    {
        std::uint32_t x, y;
        std::optional<std::string> label;
    };

    const Case cases[] = {
        {0, 0, "17-1"},
        {179, 113, "36-570"},
        {45, 25, "4-196"},
        {180, 0, std::nullopt},
        {0, 114, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(bs::map_square_label(c.x, c.y), c.label) << c.x << "," << c.y;
    }
}

TEST(SightingPlaceLabels, place_labels_fall_back_to_the_building)
{
    rozuz_ovezoz::stores::player_state::PlayerState world;
    EXPECT_EQ(bs::mine_location_label(world, "4-196"), "клетка 4-196");
    EXPECT_EQ(bs::mine_location_label(world, std::nullopt), std::nullopt);
    rozuz_ovezoz::stores::player_state::PlayerState town;
    town.place = rozuz_ovezoz::stores::player_state::InCityQuarter{.town = "Город", .quarter = "Центр"};
    town.town = "Город";
    town.building = "Банк";
    EXPECT_EQ(bs::mine_location_label(town, std::nullopt), "Город, Банк");
    rozuz_ovezoz::stores::player_state::PlayerState mine;
    mine.place = rozuz_ovezoz::stores::player_state::InMine{.mine_id = 2, .level = 1};
    EXPECT_EQ(bs::mine_location_label(mine, std::nullopt), std::nullopt);
    mine.building = "Шахта";
    EXPECT_EQ(bs::mine_location_label(mine, std::nullopt), "Шахта");
}

} // namespace

} // namespace boss_sightings_test
