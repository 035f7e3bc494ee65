/*
 * Checks two JSON conversions of the movement plugin: reading a building reference from a call
 * argument, and writing the tile index of a graph. The reader takes an object with a single key
 * that names the kind, and its refusals are compared word for word, so a change of wording breaks
 * these tests. The index is checked for content, key order and its fixed width and height.
 */
#include "ruzad_ived/plugins/movement/records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/grid.hpp"

namespace records_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace records = ruzad_ived::plugins::movement::records;
namespace town = ruzad_ived::plugins::movement::town;
using nlohmann::json;

TEST(BuildingEnterArgument, takes_one_build_or_code_member_with_a_text)
{
    const auto build = records::read_building_enter(json::parse(R"({"Build":"bar0"})"));
    ASSERT_TRUE(build) << build.error().message;
    EXPECT_EQ(*build, (town::BuildingEnter{.kind = town::BuildingEnter::Kind::Build, .text = "bar0"}));
    const auto code = records::read_building_enter(json::parse(R"({"Code":"x"})"));
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, (town::BuildingEnter{.kind = town::BuildingEnter::Kind::Code, .text = "x"}));
}

TEST(BuildingEnterArgument, refuses_every_other_shape_with_the_readers_reason)
{
    struct Case
    {
        const char* value;
        const char* reason;
    };

    // The key is matched with its case, so "build" is an unknown variant. A bare "Build" is a
    // known name without its text, hence a different reason from "bar0". An object with no key and
    // one with two keys share a reason, and a non-string text is reported by its own type.
    const Case cases[] = {
        {R"("Build")", "invalid type: unit variant, expected newtype variant"},
        {R"("bar0")", "unknown variant `bar0`, expected one of `Build`, `Code`"},
        {R"({"build":"bar0"})", "unknown variant `build`, expected one of `Build`, `Code`"},
        {R"({"Build":5})", "invalid type: integer `5`, expected a string"},
        {R"({"Build":null})", "invalid type: null, expected a string"},
        {R"({"Build":"a","Code":"b"})", "invalid type: a map, expected a map with a single key"},
        {R"({})", "invalid type: a map, expected a map with a single key"},
        {R"(["Build","bar0"])", "invalid type: a sequence, expected a building reference"},
        {R"(null)", "invalid type: null, expected a building reference"},
    };
    for (const auto& c : cases)
    {
        const auto got = records::read_building_enter(json::parse(c.value));
        ASSERT_FALSE(got) << c.value;
        EXPECT_EQ(got.error().message, c.reason) << c.value;
    }
}

TEST(TileIndex, lists_walkable_tiles_only_with_the_fixed_size)
{
    auto tiles = test_grid::blank_grid();
    auto& open = test_grid::by_code(tiles, "8-12");
    open.active = true;
    open.label = "Лесопилка";
    open.has_water = true;
    open.bots = {{"Волк", 5, 7}};
    // This tile gets a label but stays inactive, so it must not add a second entry to the index.
    test_grid::by_code(tiles, "8-13").label = "Закрыто";
    auto built = graph::build_tile_graph(std::move(tiles));
    ASSERT_TRUE(built) << built.error().text();

    const auto index = records::tile_index_json(*built);
    EXPECT_EQ(index["width"], 180);
    EXPECT_EQ(index["height"], 114);
    ASSERT_EQ(index["tiles"].size(), 1u) << index.dump();
    const auto& entry = index["tiles"][0];
    EXPECT_EQ(entry["id"], "8-12");
    EXPECT_EQ(entry["label"], "Лесопилка");
    EXPECT_EQ(entry["has_water"], true);
    EXPECT_EQ(entry["bots"].dump(), R"([{"name":"Волк","min_level":5,"max_level":7}])");
    std::string keys;
    // Joins the keys in the order they are written. That order is not alphabetical, so the index
    // needs a JSON type that keeps insertion order.
    for (const auto& [key, value] : entry.items())
    {
        keys += key + " ";
    }
    EXPECT_EQ(keys, "id x y label title kind has_water herb_group bots ");

    // Width and height come out as 180 and 114 even for a graph without tiles, so they are not
    // derived from its contents.
    const auto empty = records::tile_index_json(graph::TileGraph{});
    EXPECT_EQ(empty.dump(), R"({"width":180,"height":114,"tiles":[]})");
}

} // namespace

} // namespace records_test
