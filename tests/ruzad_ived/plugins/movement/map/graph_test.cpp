/*
 * Checks the tile graph from three sides: reading tile codes, the binary image of a tile list, and
 * the rules a list must meet to become a graph. Most cases start from a complete blank grid and
 * damage one thing in it, so the expected error has a single cause. Reading an image runs the
 * graph rules after the byte-level ones, which is why both sorts of error text come out of the
 * same decoding helper. The last tests look tiles up by code and by image coordinate and check the
 * index entries.
 */
#include "ruzad_ived/plugins/movement/map/graph.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace graph_test
{

namespace
{

using ruzad_ived::plugins::movement::map::graph::parse_tile_code;

// Both numbers must lie in 1 to 65535 and be bare digits; blanks around either one are dropped,
// Unicode ones included, and so are leading zeros. The grid is not consulted: "99-999" reads well
// although no tile has that code.
TEST(ParseTileCode, gives_the_canonical_code_or_none)
{
    struct Case
    {
        const char* text;
        std::optional<std::string> code;
    };

    const Case cases[] = {
        {"17-5", "17-5"},
        {" 17 - 05 ", "17-5"},
        {"\u00A017-5\u3000", "17-5"},
        {"99-999", "99-999"},
        {"65535-1", "65535-1"},
        {"17-0", std::nullopt},
        {"0-5", std::nullopt},
        {"17-", std::nullopt},
        {"17", std::nullopt},
        {"17-5-1", std::nullopt},
        {"+17-5", std::nullopt},
        {"17-+5", std::nullopt},
        {"17-65536", std::nullopt},
        {"a-b", std::nullopt},
        {"-", std::nullopt},
        {"1 7-5", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_tile_code(c.text), c.code) << c.text;
    }
}

} // namespace

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;

std::vector<std::byte> bytes_of(std::string_view text)
{
    std::vector<std::byte> out;
    for (char c : text)
    {
        out.push_back(static_cast<std::byte>(c));
    }
    return out;
}

// Tiles go in row by row, so the tile at (x, y) has index y * 180 + x. The damage cases below rely
// on this: index 200 is the tile at (20, 1).
std::vector<graph::Tile> grid()
{
    std::vector<graph::Tile> tiles;
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            tiles.push_back(graph::blank_tile(x, y));
        }
    }
    return tiles;
}

// The full grid whose first two tiles carry every kind of field.
std::vector<graph::Tile> two_tiles()
{
    auto tiles = grid();
    graph::Tile& a = tiles[0];
    a.active = true;
    a.cost = 40;
    a.has_water = true;
    a.label = "Лес";
    a.title = "Тропа";
    a.herb_group = "h1";
    a.bots = {{"Волк", 3, 7}, {"Медведь", 10, 12}};
    graph::Tile& b = tiles[1];
    b.has_fish = true;
    return tiles;
}

// Returns "decoded" on success, so a case that wrongly reads shows up as a text mismatch instead
// of an access to a missing error.
std::string decode_error(const std::vector<std::byte>& image)
{
    auto read = graph::read_tiles_bin(image);
    return read ? std::string("decoded") : read.error().text();
}

TEST(TilesBin, an_encoded_list_reads_back_equal_and_is_sized_exactly)
{
    auto tiles = two_tiles();
    // Any order: the graph is in grid order.
    std::vector<graph::Tile> reversed(tiles.rbegin(), tiles.rend());
    const auto image = graph::encode_tiles_bin(reversed);
    // The header is 13 bytes: the 5 of magic and version, then the 8-byte tile count.
    std::size_t expected = 13;
    for (const auto& tile : tiles)
    {
        // Sizes are UTF-8 bytes, not letters: "Лес" adds 6.
        expected += 56 + tile.id.size() + tile.label.size() + tile.title.size() + tile.herb_group.size();
        for (const auto& bot : tile.bots)
        {
            expected += 12 + bot.name.size();
        }
    }
    EXPECT_EQ(image.size(), expected);
    auto read = graph::read_tiles_bin(image);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->tiles, tiles);
    EXPECT_EQ(graph::active_tile_count(*read), 1U);
    EXPECT_EQ(graph::build_tile_graph(tiles)->tiles, read->tiles);
}

TEST(TilesBin, refuses_damaged_images_with_their_reasons)
{
    auto with_flag_two = graph::encode_tiles_bin(two_tiles());
    // The second tile's "active" flag: header 13, first tile, then its id and five numbers.
    const auto first = two_tiles()[0];
    // The first tile takes 56 + 4 + 6 + 10 + 2 = 78 bytes, and its bots add 12 + 8 and 12 + 14,
    // which makes 124. The flag of the second tile is then at 13 + 124 + 23 = 160. A change of the
    // tile layout has to be followed here as well as in the size test.
    std::size_t first_size = 56 + first.id.size() + first.label.size() + first.title.size() + first.herb_group.size();
    for (const auto& bot : first.bots)
    {
        first_size += 12 + bot.name.size();
    }
    const std::size_t active_at = 13 + first_size + 8 + 4 + 1 + 10;
    // The second tile is inactive, so its flag must read 0. Stopping here on another value keeps
    // the test from damaging some other field.
    ASSERT_EQ(std::to_integer<int>(with_flag_two[active_at]), 0);
    with_flag_two[active_at] = std::byte{2};

    auto trailing = graph::encode_tiles_bin(two_tiles());
    trailing.push_back(std::byte{0});
    auto truncated = graph::encode_tiles_bin(two_tiles());
    truncated.pop_back();
    // A count of 2^64 - 1 with no tile behind it. The error has to come from the first tile's id,
    // so the reader cannot reserve room by the count before it has seen the bytes.
    auto huge_count = bytes_of(std::string("KDTM\x03", 5));
    for (int i = 0; i < 8; ++i)
    {
        huge_count.push_back(std::byte{0xFF});
    }
    // The id's text starts after the header and its own 8-byte length, at 13 + 8 = 21. Replacing
    // the "a" there leaves "b" after the lead byte, which cannot continue it. One tile is no full
    // grid either, but the text check comes first.
    auto bad_text = graph::encode_tiles_bin({graph::Tile{.id = "ab"}});
    const auto no_tiles = graph::encode_tiles_bin({});
    bad_text[13 + 8] = std::byte{0xC3}; // a lead byte with no continuation

    struct Case
    {
        const char* what;
        std::vector<std::byte> image;
        std::string error;
    };

    // Magic is checked before version and version before the count. The truncated image fails in
    // the bot count because the last tile has no bots, so that count is the end of the file. An
    // image with no tiles is sound as bytes and fails only as a graph, hence the text without the
    // "corrupt" prefix.
    const Case cases[] = {
        {"empty", {}, "corrupt tile binary: file shorter than the 5-byte header"},
        {"magic only", bytes_of("KDTM"), "corrupt tile binary: file shorter than the 5-byte header"},
        {"wrong magic", bytes_of(std::string("KDTX\x03", 5)), "corrupt tile binary: bad magic \u2014 not a tiles.bin"},
        {"version 2",
         bytes_of(std::string("KDTM\x02", 5)),
         "corrupt tile binary: unsupported tiles.bin version 2 (expected 3)"},
        {"no count", bytes_of(std::string("KDTM\x03", 5)), "corrupt tile binary: file ends inside the tile count"},
        {"count beyond the bytes", huge_count, "corrupt tile binary: file ends inside id"},
        {"trailing byte", trailing, "corrupt tile binary: Slice had bytes remaining after deserialization"},
        {"truncated", truncated, "corrupt tile binary: file ends inside the bot count"},
        {"flag of 2", with_flag_two, "corrupt tile binary: invalid value 2 for the flag active, expected 0 or 1"},
        {"not UTF-8", bad_text, "corrupt tile binary: id is not valid UTF-8"},
        {"no tiles", no_tiles, "tile graph has 0 tiles, expected 20520"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(decode_error(c.image), c.error) << c.what;
    }
}

TEST(TileGraph, refuses_lists_that_are_no_grid)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<graph::Tile>&)> damage;
        std::string error;
    };

    // Valid x runs from 0 to 179 and y from 0 to 113, which makes 180 * 114 = 20520 tiles. In the
    // shared coordinate case the id "1-1" also belongs to the tile at (30, 0), and still the
    // coordinate is what gets reported.
    const Case cases[] = {
        {"one tile missing", [](auto& t) { t.pop_back(); }, "tile graph has 20519 tiles, expected 20520"},
        {"x of 180",
         [](auto& t) {
             t[5].x = 180;
             t[5].y = 0;
         },
         "tile coordinate (180, 0) is outside the 180\u00D7114 grid"},
        {"image x off by one",
         [](auto& t) { t[200].image_x += 1; },
         "tile (20, 1) has an image coordinate inconsistent "
         "with its game coordinate"},
        {"shared coordinate, other id",
         [](auto& t) {
             t[1] = graph::blank_tile(0, 0);
             t[1].id = "1-1";
         },
         "two tiles share game coordinate (0, 0)"},
        {"shared id", [](auto& t) { t[300].id = t[7].id; }, "two tiles share id 17-8"},
    };
    for (const auto& c : cases)
    {
        auto tiles = grid();
        c.damage(tiles);
        auto built = graph::build_tile_graph(std::move(tiles));
        ASSERT_FALSE(built) << c.what;
        EXPECT_EQ(built.error().text(), c.error) << c.what;
    }
    // The later tile in grid order is the one named.
    auto tiles = grid();
    tiles[40].id = "dup";
    tiles[10].id = "dup";
    // Puts the list out of grid order, which must not hide the duplicate.
    std::swap(tiles[10], tiles[40]);
    auto built = graph::build_tile_graph(std::move(tiles));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, graph::TileGraphError::Kind::DuplicateId);
    // A graph error read from an image shows as itself.
    auto tiles_again = grid();
    tiles_again[3].id = tiles_again[4].id;
    EXPECT_EQ(decode_error(graph::encode_tiles_bin(tiles_again)), "two tiles share id 17-5");
}

TEST(TileGraph, finds_tiles_by_code_and_image_coordinate)
{
    auto built = graph::build_tile_graph(grid());
    ASSERT_TRUE(built) << built.error().text();
    const auto& g = *built;
    EXPECT_EQ(g.tiles.back().id, "36-570");
    ASSERT_NE(graph::tile_graph_index_of(g, "17-1"), nullptr);
    EXPECT_EQ(graph::tile_graph_index_of(g, "17-1")->x, 0);
    // Lookup compares the code as written, so text from outside has to go through
    // `parse_tile_code` first.
    EXPECT_EQ(graph::tile_graph_index_of(g, "17-01"), nullptr);
    EXPECT_EQ(graph::tile_graph_index_of(g, " 17-1"), nullptr);
    // Image coordinates are the game ones shifted by (922, 954). The far corner (179, 113) is
    // therefore at 922 + 179 = 1101 and 954 + 113 = 1067.
    const auto* corner = graph::tile_at_coord(g, 922, 954);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->id, "17-1");
    EXPECT_EQ(graph::tile_at_coord(g, 921, 954), nullptr);
    const auto* far = graph::tile_at_coord(g, 1101, 1067);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->id, "36-570");
    // Area layout: (90, 38) opens area 9, (119, 56) closes area 9.
    EXPECT_EQ(graph::blank_tile(90, 38).id, "9-1");
    // An area is 30 tiles wide and 19 high and is numbered row by row from 1: (119, 56) is 29
    // across and 18 down from (90, 38), so 18 * 30 + 29 + 1 = 570.
    EXPECT_EQ(graph::blank_tile(119, 56).id, "9-570");
    EXPECT_EQ(graph::blank_tile(30, 0).id, "1-1");
}

TEST(TileGraph, index_entries_name_towns_and_teleports)
{
    // The tile is at (3, 4) whatever id it is given, so the kind can only come from the id. It is
    // also a blank, inactive tile, so the kind "active" does not reflect the `active` flag.
    const auto entry = [](std::string id) {
        graph::Tile tile = graph::blank_tile(3, 4);
        tile.id = std::move(id);
        tile.bots = {{"Волк", 1, 2}};
        return graph::tile_index_entry(tile);
    };
    EXPECT_EQ(entry("12-168").kind, "teleport");
    EXPECT_EQ(entry("9-303").kind, "teleport");
    EXPECT_EQ(entry("8-197").kind, "city");
    EXPECT_EQ(entry("12-428").kind, "city");
    EXPECT_EQ(entry("17-1").kind, "active");
    const auto plain = entry("17-1");
    EXPECT_EQ(plain.x, 3);
    EXPECT_EQ(plain.y, 4);
    EXPECT_EQ(plain.bots, (std::vector<graph::Bot>{{"Волк", 1, 2}}));
}

} // namespace

} // namespace graph_test
