/*
 * Checks the two steps that turn a location line into map tiles: cutting the place name out of its
 * brackets, then finding the walkable tiles that bear that name. The second test labels a few
 * tiles of a blank grid, builds the graph from it and looks names up there, normalising the name
 * first as a caller has to.
 */
#include "ruzad_ived/plugins/movement/locate.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/movement/grid.hpp"

namespace locate_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace locate = ruzad_ived::plugins::movement::locate;

TEST(Tract, is_the_trimmed_text_of_the_last_complete_bracket)
{
    struct Case
    {
        const char* location;
        const char* tract;
    };

    // In "Поля] [Лес]]" the text runs from the last "[" to the first "]" after it, so the stray
    // brackets on both sides are ignored.
    const Case cases[] = {
        {"Карта [Северные Поля]", "Северные Поля"},
        {"Форпост [Рынок] [Лесопилка]", "Лесопилка"},
        {"[ \t Лесопилка\u00a0 ]", "Лесопилка"},
        // The last "[" decides, even when an earlier pair is complete.
        {"Карта [Поля] и [Лес", ""},
        {"Карта", ""},
        {"Карта ]Поля[", ""},
        {"[]", ""},
        {"Поля] [Лес]]", "Лес"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(locate::tract_of(c.location), c.tract) << c.location;
    }
}

TEST(TilesNamed, finds_walkable_tiles_by_normal_name_or_any_comma_part_in_map_order)
{
    auto tiles = test_grid::blank_grid();
    // Writes into `tiles` by reference, so the calls must come before the list is moved into the
    // graph.
    auto open = [&](std::string_view code, std::string label, bool active = true) {
        auto& tile = test_grid::by_code(tiles, code);
        tile.active = active;
        tile.label = std::move(label);
    };
    open("8-12", "Северные Поля");
    open("8-13", "Лесопилка, Северные  поля");
    open("8-14", "СЕВЕРНЫЕ ПОЛЯ", false);
    open("8-15", "Северные Поля у реки");
    open("1-1", "Ёлки");
    open("8-16", "Ёлки,Берег");
    open("8-17", "Поле,");
    open("8-18", "  ТЕЛЕПОРТ ");
    auto built = graph::build_tile_graph(std::move(tiles));
    ASSERT_TRUE(built) << built.error().text();

    struct Case
    {
        const char* tract;
        std::vector<std::string> ids;
    };

    // The empty name finds nothing, although the label "Поле," ends in an empty part. 8-14 is left
    // out as inactive, and 8-15 because a part has to match whole.
    const Case cases[] = {
        {"северные поля", {"8-12", "8-13"}},
        {"елки", {"1-1", "8-16"}},
        {"берег", {"8-16"}},
        {"лесопилка, северные поля", {"8-13"}},
        {"поле", {"8-17"}},
        {"телепорт", {"8-18"}},
        {"озеро", {}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(locate::tiles_named(*built, ruzad_ived::page::names::normalize_name(c.tract)), c.ids) << c.tract;
    }
}

} // namespace

} // namespace locate_test
