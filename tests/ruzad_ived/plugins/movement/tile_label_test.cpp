/*
 * Checks the search for tiles by label and the matching of two name lists. The label tests share a
 * small fixed tile list; a helper normalizes the wanted name and drains the walk into a vector, so
 * a test can compare all matches and their order at once. The walk itself is lazy and gives one
 * tile id per call.
 */
#include "ruzad_ived/plugins/movement/tile_label.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/page/names.hpp"

namespace tile_label_test
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace label = ruzad_ived::plugins::movement::tile_label;

// Ids count from one where x counts from zero: x 0 is 17-1 and x 3 is 17-4. The tile at x 1 is
// inactive, so 17-2 must never turn up in a result.
std::vector<graph::Tile> tiles()
{
    std::vector<graph::Tile> out;
    const auto add = [&](std::uint16_t x, std::string text, bool active) {
        graph::Tile tile = graph::blank_tile(x, 0);
        tile.label = std::move(text);
        tile.active = active;
        out.push_back(std::move(tile));
    };
    add(0, "Северский Тракт, Телепорт", true);
    add(1, "Телепорт", false);
    add(2, "Поле,", true);
    add(3, "  ТЕЛЕПОРТ ", true);
    return out;
}

std::vector<std::string> all(const std::vector<graph::Tile>& list, std::string_view wanted)
{
    auto walk = label::tiles_by_label(list, ruzad_ived::names::normalize_name(wanted));
    std::vector<std::string> ids;
    while (auto id = walk.next())
    {
        ids.push_back(*id);
    }
    return ids;
}

TEST(TilesByLabel, matches_the_whole_label_or_a_part_of_active_tiles)
{
    const auto list = tiles();
    EXPECT_EQ(all(list, "Северский Тракт, Телепорт"), (std::vector<std::string>{"17-1"}));
    EXPECT_EQ(all(list, "северский тракт"), (std::vector<std::string>{"17-1"}));
    // The first tile matches by the part after its comma, the last by its whole label once case
    // and outer spaces are ignored.
    EXPECT_EQ(all(list, "Телепорт"), (std::vector<std::string>{"17-1", "17-4"}));
    EXPECT_EQ(all(list, "Поле"), (std::vector<std::string>{"17-3"}));
    // The empty part after a trailing comma matches nothing: an empty name matches no tile.
    EXPECT_TRUE(all(list, "").empty());
    EXPECT_TRUE(all(list, "Лес").empty());
}

TEST(TilesByLabel, the_walk_resumes_after_the_last_match)
{
    const auto list = tiles();
    // The name is given already in lower case, because this call goes past the helper that
    // normalizes it.
    auto walk = label::tiles_by_label(list, "телепорт");
    EXPECT_EQ(walk.next(), "17-1");
    EXPECT_EQ(walk.next(), "17-4");
    EXPECT_EQ(walk.next(), std::nullopt);
    // Asking again after the end must give nothing once more, not restart the walk.
    EXPECT_EQ(walk.next(), std::nullopt);
}

TEST(AnyNameMatches, needs_a_pair_that_names_match)
{
    // The matching pair is the shovel: neither the capital letter nor the (+1) suffix keeps the
    // two names apart.
    const std::vector<std::string> worn = {"Кольцо", "Лопата (+1)"};
    const std::vector<std::string> tools = {"Кирка", "лопата"};
    const std::vector<std::string> none;
    EXPECT_TRUE(label::any_name_matches(worn, tools));
    EXPECT_FALSE(label::any_name_matches(worn, std::vector<std::string>{"Кирка"}));
    EXPECT_FALSE(label::any_name_matches(none, tools));
    EXPECT_FALSE(label::any_name_matches(worn, none));
}

} // namespace

} // namespace tile_label_test
