#include "ruzad_ived/plugins/movement/map/graph.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using ruzad_ived::plugins::movement::map::graph::parse_tile_code;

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

std::vector<graph::Tile> two_tiles()
{
    graph::Tile a;
    a.id = "17-1";
    a.area = 3;
    a.number = 1;
    a.image_x = 922;
    a.image_y = 954;
    a.active = true;
    a.cost = 40;
    a.has_water = true;
    a.label = "Лес";
    a.title = "Тропа";
    a.herb_group = "h1";
    a.bots = {{"Волк", 3, 7}, {"Медведь", 10, 12}};
    graph::Tile b;
    b.id = "17-2";
    b.x = 1;
    b.image_x = 923;
    b.image_y = 954;
    b.has_fish = true;
    return {a, b};
}

std::string decode_error(const std::vector<std::byte>& image)
{
    auto read = graph::read_tiles_bin(image);
    return read ? std::string("decoded") : read.error().text();
}

TEST(TilesBin, an_encoded_list_reads_back_equal_and_is_sized_exactly)
{
    const auto tiles = two_tiles();
    const auto image = graph::encode_tiles_bin(tiles);
    std::size_t expected = 13;
    for (const auto& tile : tiles)
    {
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
}

TEST(TilesBin, refuses_damaged_images_with_their_reasons)
{
    auto with_flag_two = graph::encode_tiles_bin(two_tiles());
    // The second tile's "active" flag: header 13, first tile, then its id and five numbers.
    const auto first = two_tiles()[0];
    std::size_t first_size = 56 + first.id.size() + first.label.size() + first.title.size() + first.herb_group.size();
    for (const auto& bot : first.bots)
    {
        first_size += 12 + bot.name.size();
    }
    const std::size_t active_at = 13 + first_size + 8 + 4 + 1 + 10;
    ASSERT_EQ(std::to_integer<int>(with_flag_two[active_at]), 0);
    with_flag_two[active_at] = std::byte{2};

    auto trailing = graph::encode_tiles_bin(two_tiles());
    trailing.push_back(std::byte{0});
    auto truncated = graph::encode_tiles_bin(two_tiles());
    truncated.pop_back();
    auto huge_count = bytes_of(std::string("KDTM\x03", 5));
    for (int i = 0; i < 8; ++i)
    {
        huge_count.push_back(std::byte{0xFF});
    }
    auto bad_text = graph::encode_tiles_bin({graph::Tile{.id = "ab"}});
    bad_text[13 + 8] = std::byte{0xC3}; // a lead byte with no continuation

    struct Case
    {
        const char* what;
        std::vector<std::byte> image;
        std::string error;
    };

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
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(decode_error(c.image), c.error) << c.what;
    }
}

} // namespace
