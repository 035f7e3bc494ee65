/*
 * Opens chosen tiles on a blank grid, builds a graph from them and checks how build_nav_model
 * sorts them into lists of places. A tile's activity, label, bots and herb group decide where it
 * lands, so the tests set those fields directly and then compare ids in order. The last test
 * covers tile_code_key, which turns a code into a pair of numbers that compares by value.
 */
#include "ruzad_ived/plugins/movement/nav.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/grid.hpp"

namespace nav_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace nav = ruzad_ived::plugins::movement::nav;

std::vector<std::string> ids(const std::vector<nav::NavPlace>& places)
{
    std::vector<std::string> out;
    for (const auto& place : places)
    {
        out.push_back(place.id);
    }
    return out;
}

// Overwrites the label on each call, so a call without one clears an earlier label, while bots and
// herb_group stay as they were. The reference points into `tiles`, so further fields can be set in
// the same statement.
graph::Tile& open(std::vector<graph::Tile>& tiles, std::string_view code, std::string label = {})
{
    auto& tile = test_grid::by_code(tiles, code);
    tile.active = true;
    tile.label = std::move(label);
    return tile;
}

TEST(NavModel, lists_the_places_of_active_tiles_in_tile_code_order)
{
    auto tiles = test_grid::blank_grid();
    // Compared as text, 12-208 would come before 8-224; the expected water list orders the leading
    // numbers by value, 8 before 12.
    for (const char* code : {"12-208", "8-467", "8-224"})
    {
        open(tiles, code, "Озеро");
    }
    open(tiles, "12-168", "Планарные Врата");
    open(tiles, "9-303", "Телепорт");
    open(tiles, "8-12", "Лесопилка");
    open(tiles, "8-141", "Пристань").bots = {{"Волк", 5, 7}, {"Волк", 5, 5}};
    // Empties the label of 8-12; the next call puts it back and leaves the bots alone.
    open(tiles, "8-12").bots = {{"Волк", 5, 7}};
    open(tiles, "8-12", "Лесопилка");
    open(tiles, "8-259", "Форпост");
    open(tiles, "8-197", "Деревня");
    // Inactive: in no list, whatever it holds.
    auto& closed = test_grid::by_code(tiles, "8-227");
    closed.label = "Замок Спящий";
    closed.bots = {{"Призрак", 1, 1}};
    closed.herb_group = "9";
    const auto g = test_grid::build(std::move(tiles));
    const auto model = nav::build_nav_model(g);

    EXPECT_EQ(ids(model.teleports), (std::vector<std::string>{"9-303", "12-168"}));
    EXPECT_EQ(ids(model.objects), (std::vector<std::string>{"12-168"}));
    EXPECT_EQ(ids(model.water), (std::vector<std::string>{"8-224", "8-467", "12-208"}));
    EXPECT_EQ(ids(model.cities), (std::vector<std::string>{"8-197", "8-259"}));
    EXPECT_EQ(ids(model.piers), (std::vector<std::string>{"8-141"}));
    EXPECT_EQ(model.piers[0].label, "Пристань");
    EXPECT_TRUE(model.castles.empty());
    // Three bot entries make two groups, since name and level range together form the group: 5 to
    // 5 stands at 8-141, 5 to 7 at 8-12 and 8-141. Equal bounds print as one number.
    ASSERT_EQ(model.bots.size(), 2U);
    EXPECT_EQ(model.bots[0].levels, "5");
    EXPECT_EQ(model.bots[1].levels, "5\u20137");
    EXPECT_EQ(ids(model.bots[1].positions), (std::vector<std::string>{"8-12", "8-141"}));
    EXPECT_EQ(model.buildings.size(), 48U);
    const auto json = nav::nav_model_json(model);
    EXPECT_EQ(json["bots"][1]["levels"], "5\u20137");
    // The expected order is not alphabetical, so the JSON object has to keep its keys in insertion
    // order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
    {
        keys.push_back(key);
    }
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{
            "cities",
            "teleports",
            "special",
            "castles",
            "forts",
            "water",
            "objects",
            "piers",
            "sawmills",
            "smelters",
            "bots",
            "herbs",
            "buildings"}));
}

TEST(NavModel, castles_forts_islands_and_herbs)
{
    auto tiles = test_grid::blank_grid();
    // 8-402 repeats the name of 8-400 within area 8 and is dropped, while 12-330 stays because its
    // area is 12. 9-10 shares its label with 36-307 but is expected in neither forts nor special.
    open(tiles, "8-400", "Форт Каменный");
    open(tiles, "8-401", " Форт Каменный ");
    open(tiles, "8-402", "Форт Каменный");
    open(tiles, "12-330", "Форт Каменный");
    open(tiles, "9-10", "Форт Звенящей Листвы");
    open(tiles, "36-307", "Форт Звенящей Листвы");
    open(tiles, "28-462", "Замок Болотный");
    // Blanks around a group are trimmed, so 8-350 joins 8-354 in group 2. The groups "0" and " "
    // put a tile in no herb list.
    open(tiles, "8-350", "Замок Северный").herb_group = " 2 ";
    open(tiles, "8-351").herb_group = "0";
    open(tiles, "8-352").herb_group = " ";
    open(tiles, "8-353").herb_group = "3,4";
    open(tiles, "8-354").herb_group = "2";
    const auto g = test_grid::build(std::move(tiles));
    const auto model = nav::build_nav_model(g);
    EXPECT_EQ(ids(model.forts), (std::vector<std::string>{"8-401", "8-400", "12-330"}))
        << "one per name and area; a label with blanks is another name";
    EXPECT_EQ(ids(model.castles), (std::vector<std::string>{"8-350"})) << "a landing tile is no castle";
    EXPECT_EQ(ids(model.special), (std::vector<std::string>{"28-462", "36-307"}));
    EXPECT_EQ(model.special[1].label, "Форт Звенящей Листвы");
    ASSERT_EQ(model.herbs.size(), 2U);
    EXPECT_EQ(model.herbs[0].group, "3,4") << "a list counts as 0";
    EXPECT_EQ(model.herbs[1].group, "2");
    EXPECT_EQ(ids(model.herbs[1].positions), (std::vector<std::string>{"8-350", "8-354"}));
}

TEST(TileCodeKey, reads_the_two_numbers_or_zero)
{
    EXPECT_EQ(nav::tile_code_key("8-12"), (std::pair<std::uint32_t, std::uint32_t>{8, 12}));
    EXPECT_LT(nav::tile_code_key("8-12"), nav::tile_code_key("8-141"));
    EXPECT_LT(nav::tile_code_key("8-467"), nav::tile_code_key("12-208"));
    EXPECT_EQ(nav::tile_code_key("x-5"), (std::pair<std::uint32_t, std::uint32_t>{0, 5}));
    EXPECT_EQ(nav::tile_code_key("7"), (std::pair<std::uint32_t, std::uint32_t>{7, 0}));
}

} // namespace

} // namespace nav_test
