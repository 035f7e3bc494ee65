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

// The label is optional: a square outside the map gives no label, not a clamped or made-up one.
TEST(SightingPlaceLabels, map_squares_cover_the_map_and_nothing_beyond)
{
    struct Case
    {
        std::uint32_t x, y;
        std::optional<std::string> label;
    };

    // The first two cases are opposite corners, and 180 and 114 are the first values past the edge
    // on each axis. Valid x therefore runs from 0 to 179 and valid y from 0 to 113.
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

TEST(SightingPlaceLabels, places_are_named_from_the_catalogues_and_fall_back_to_the_building)
{
    namespace ps = rozuz_ovezoz::stores::player_state;
    // A default state names no town, mine or building, so the square label passed in is all there
    // is to go by. Without it the result is empty.
    ps::PlayerState world;
    EXPECT_EQ(bs::mine_location_label(world, "4-196"), "клетка 4-196");
    EXPECT_EQ(bs::mine_location_label(world, std::nullopt), std::nullopt);
    ps::PlayerState town;
    // The same object is changed step by step from here on, so each expectation depends on the
    // assignments above it and the order matters.
    town.place = ps::InCityQuarter{.town = "forpost", .quarter = "forpost_1"};
    town.town = "forpost";
    town.building = "Таверна";
    EXPECT_EQ(bs::mine_location_label(town, std::nullopt), "Форпост, Таверна");
    // The building now holds the quarter's own code, which is no name for a reader, so only the
    // town's name is left in the label.
    town.building = "forpost_1";
    EXPECT_EQ(bs::mine_location_label(town, std::nullopt), "Форпост");
    // This town value is not a catalogue code like "forpost", so it is left out and the building
    // stands alone.
    town.town = "Город";
    town.building = "Банк";
    EXPECT_EQ(bs::mine_location_label(town, std::nullopt), "Банк");
    town.building.reset();
    EXPECT_EQ(bs::mine_location_label(town, std::nullopt), std::nullopt);
    ps::PlayerState mine;
    // Mine 2 at level 1 resolves to a name, and a building, once set, is appended after it.
    mine.place = ps::InMine{.mine_id = 2, .level = 1};
    EXPECT_EQ(bs::mine_location_label(mine, std::nullopt), "Рудник Провал, ур. 1");
    mine.building = "Шахта";
    EXPECT_EQ(bs::mine_location_label(mine, std::nullopt), "Рудник Провал, ур. 1, Шахта");
    // Level 9 gives no mine label even though mine 2 is known, so the building alone is used, and
    // with that gone too there is nothing to return.
    mine.place = ps::InMine{.mine_id = 2, .level = 9};
    EXPECT_EQ(bs::mine_location_label(mine, std::nullopt), "Шахта");
    mine.building.reset();
    EXPECT_EQ(bs::mine_location_label(mine, std::nullopt), std::nullopt);
}

} // namespace

} // namespace boss_sightings_test
