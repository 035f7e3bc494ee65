#include "ruzad_ived/plugins/movement/map_xml.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace xml = ruzad_ived::plugins::movement::map_xml;

std::vector<graph::Tile> read(const std::string& document)
{
    auto tiles = xml::read_map_xml(document);
    EXPECT_TRUE(tiles) << (tiles ? "" : tiles.error());
    return tiles ? std::move(*tiles) : std::vector<graph::Tile>{};
}

std::vector<const graph::Tile*> active(const std::vector<graph::Tile>& tiles)
{
    std::vector<const graph::Tile*> out;
    for (const auto& tile : tiles)
    {
        if (tile.active)
        {
            out.push_back(&tile);
        }
    }
    return out;
}

TEST(MapXml, a_lone_cell_makes_its_tile_active)
{
    const auto tiles = read(R"(<map><cell Number="17-1" cost="21" Label="Поле"/></map>)");
    ASSERT_EQ(tiles.size(), graph::GRID_TILE_COUNT);
    const auto on = active(tiles);
    ASSERT_EQ(on.size(), 1U);
    EXPECT_EQ(on[0], &tiles[0]);
    EXPECT_EQ(tiles[0].cost, 21);
    EXPECT_EQ(tiles[0].label, "Поле");
    EXPECT_TRUE(graph::build_tile_graph(tiles));
    // Every other tile is a blank one.
    EXPECT_EQ(tiles[181], graph::blank_tile(1, 1));
}

TEST(MapXml, an_empty_root_reads_as_an_inactive_grid)
{
    const auto tiles = read("<map/>");
    ASSERT_EQ(tiles.size(), graph::GRID_TILE_COUNT);
    EXPECT_TRUE(active(tiles).empty());
}

TEST(MapXml, malformed_documents_fail_with_the_readers_text)
{
    for (const char* document : {
             R"(<map><cell Number="17-1"></map>)",
             "</map>",
             "<map><!-- open",
             "<map><cell Number=\"17-1\"",
         })
    {
        auto tiles = xml::read_map_xml(document);
        ASSERT_FALSE(tiles) << document;
        EXPECT_TRUE(tiles.error().starts_with("разбор карты: ")) << tiles.error();
    }
}

TEST(MapXml, cell_codes_and_which_cell_wins)
{
    struct Case
    {
        const char* what;
        const char* document;
        std::vector<std::string> active_ids;
        std::string label_of_first;
    };

    const Case cases[] = {
        {"blanks and zeros in the code", R"(<m><Cell cellNumber=" 017 - 01 " Label="a"/></m>)", {"17-1"}, "a"},
        {"lower-case attribute name has no code", R"(<m><cell number="17-1"/></m>)", {}, ""},
        {"a code outside the grid", R"(<m><cell Number="99-999"/></m>)", {}, ""},
        {"the cell closed last wins whole",
         R"(<m><cell Number="17-1" Label="a" cost="5"/><cell Number="17-1" Title="b"/></m>)",
         {"17-1"},
         ""},
        {"a cell opened before the next is lost",
         R"(<m><cell Number="17-1" Label="a"><cell Number="17-2" Label="b"></cell></cell></m>)",
         {"17-2"},
         "b"},
        {"the later of two names of a field wins",
         R"(<m><cell Number="17-1" Label="a" tooltip="b"/></m>)",
         {"17-1"},
         "b"},
        {"other elements nest freely",
         R"(<m><x><y><cell Number="17-3" Label="c"><z/></cell></y></x></m>)",
         {"17-3"},
         "c"},
    };
    for (const auto& c : cases)
    {
        const auto tiles = read(c.document);
        std::vector<std::string> ids;
        for (const auto* tile : active(tiles))
        {
            ids.push_back(tile->id);
        }
        EXPECT_EQ(ids, c.active_ids) << c.what;
        if (!ids.empty())
        {
            EXPECT_EQ(active(tiles)[0]->label, c.label_of_first) << c.what;
        }
    }
}

TEST(MapXml, bots_from_the_attribute_then_the_children)
{
    const auto tiles = read(
        R"(<m><bots name="Outside" minLevel="1" maxLevel="2"/>)"
        R"(<cell Number="17-1" Bots="Волк:1:3 | bad:x:2 | Страж: Ворот:4:+5|"><bots name="Орк" minLevel="6" maxLevel="7"/>)"
        R"(<bots name="" minLevel="1" maxLevel="1"/><bots name="Мышь"/></cell></m>)");
    ASSERT_FALSE(tiles.empty());
    const std::vector<graph::Bot> expected = {
        {"Волк", 1, 3},
        {"Страж: Ворот", 4, 5},
        {"Орк", 6, 7},
        {"Мышь", 0, 0},
    };
    EXPECT_EQ(tiles[0].bots, expected);
}

TEST(MapXml, value_rules)
{
    EXPECT_TRUE(xml::flag_value("TRUE"));
    EXPECT_TRUE(xml::flag_value("tRuE"));
    EXPECT_FALSE(xml::flag_value("1"));
    EXPECT_FALSE(xml::flag_value(" true"));
    EXPECT_FALSE(xml::flag_value("yes"));

    struct NumberCase
    {
        const char* raw;
        std::uint16_t value;
    };

    for (const NumberCase& c : {
             NumberCase{"21", 21},
             NumberCase{" +7 ", 7},
             NumberCase{"65535", 65535},
             NumberCase{"65536", 0},
             NumberCase{"70000", 0},
             NumberCase{"-5", 0},
             NumberCase{"abc", 0},
             NumberCase{"", 0},
             NumberCase{"1\xff", 0},
         })
    {
        EXPECT_EQ(xml::number_value(c.raw), c.value) << c.raw;
    }

    struct TextCase
    {
        const char* raw;
        std::string text;
    };

    for (const TextCase& c : {
             TextCase{"A &amp; B", "A & B"},
             TextCase{"&lt;&gt;&apos;&quot;", "<>'\""},
             TextCase{"&#1055;&#x43e;", "По"},
             TextCase{"A &amp; B &foo;", "A &amp; B &foo;"},
             TextCase{"A & B", "A & B"},
             TextCase{"&#0;", "&#0;"},
             TextCase{"  Лес  ", "Лес"},
             TextCase{"a\xff", "a\uFFFD"},
         })
    {
        EXPECT_EQ(xml::text_value(c.raw), c.text) << c.raw;
    }
}

TEST(MapXml, reads_water_fish_and_herbs_of_a_cell)
{
    const auto tiles = read(
        R"(<m><cell Number="17-2" hasWater="TRUE" hasFish="1" HerbGroup="3,4" Title="Озеро &amp; лес" Cost="abc"/></m>)");
    ASSERT_FALSE(tiles.empty());
    EXPECT_TRUE(tiles[1].has_water);
    EXPECT_FALSE(tiles[1].has_fish);
    EXPECT_EQ(tiles[1].herb_group, "3,4");
    EXPECT_EQ(tiles[1].title, "Озеро & лес");
    EXPECT_EQ(tiles[1].cost, 0);
}

} // namespace
