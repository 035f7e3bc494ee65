// The mine tiles store: its file form, its reading rules, the own dig and a
// file that does not read.

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace mine_tiles_test
{

namespace
{

namespace mt = rozuz_ovezoz::plugins::mines::tiles;
using Finding = ruzad_ived::plugins::mines::findings::DiggFinding;

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(MineTilesForm, an_empty_store_and_the_members_left_out)
{
    EXPECT_EQ(mt::tiles_file_text(mt::MineTiles{}), R"({"tiles":{}})");
    mt::MineTiles tiles;
    tiles.tiles["10:0:1:1"].kind = mt::TileKind::Good;
    // Its own sample has only a time: it is not written.
    tiles.tiles["2:0:1:1"].own.last_ts_ms = 5;
    EXPECT_EQ(mt::tiles_file_text(tiles), R"({"tiles":{"10:0:1:1":{"kind":"good"},"2:0:1:1":{}}})");
}

TEST(MineTilesForm, a_written_store_reads_back_the_same)
{
    mt::MineTiles tiles;
    tiles.source_id = "me";
    tiles.sources["s1"] = "Друг";
    auto& tile = tiles.tiles["1:1:2:3"];
    tile.kind = mt::TileKind::Bad;
    tile.kind_at = 100;
    tile.note = "руда";
    tile.own = {.digs = 2, .finds = 1, .res = {{"Уголь", 15}}, .last_ts_ms = 9};
    tile.shared["s1"] = {.digs = 1, .finds = 0, .res = {}, .last_ts_ms = 1};
    const std::string text = mt::tiles_file_text(tiles);
    EXPECT_EQ(
        text,
        R"({"source_id":"me","sources":{"s1":"Друг"},"tiles":{"1:1:2:3":{"kind":"bad","note":"руда","kind_at":100,)"
        R"("own":{"digs":2,"finds":1,"res":{"Уголь":15},"last_ts_ms":9},)"
        R"("shared":{"s1":{"digs":1,"finds":0,"res":{},"last_ts_ms":1}}}}})");
    const auto read = mt::parse_mine_tiles(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, tiles);
}

TEST(MineTilesForm, a_file_that_breaks_a_rule_is_no_store)
{
    const std::vector<std::string> bad = {
        "[1]",
        "not json",
        R"({"tiles":{"1:1:1:1":{"kind":"great"}}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":-1}}}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":4294967296}}}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":1.5}}}})",
        R"({"tiles":[]})",
    };
    for (const auto& text : bad)
    {
        EXPECT_FALSE(mt::parse_mine_tiles(text)) << text;
    }
    const auto unknown = mt::parse_mine_tiles(R"({"version":2,"tiles":{"1:1:1:1":{"kind":null,"note":null}}})");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->tiles.at("1:1:1:1").kind);
}

TEST(MineTilesOwnDig, counts_digs_finds_and_tenths_and_stops_at_the_maximum)
{
    mt::MineTiles tiles;
    const std::vector<Finding> found = {{.name = "A", .amount = "2"}, {.name = "B", .amount = "1.5"}};
    auto tile = mt::add_own_dig(tiles, "1:3:4:7", found, true, 50);
    EXPECT_EQ(tile.own.digs, 1u);
    EXPECT_EQ(tile.own.finds, 1u);
    EXPECT_EQ(tile.own.res.at("A"), 20u);
    EXPECT_EQ(tile.own.res.at("B"), 15u);
    tile = mt::add_own_dig(tiles, "1:3:4:7", {}, false, 40);
    EXPECT_EQ(tile.own.digs, 2u);
    EXPECT_EQ(tile.own.finds, 1u);
    EXPECT_EQ(tile.own.last_ts_ms, 50u) << "an earlier clock does not move the time back";

    tiles.tiles["9:1:0:0"].own.digs = std::numeric_limits<std::uint32_t>::max();
    tile = mt::add_own_dig(tiles, "9:1:0:0", {}, false, 1);
    EXPECT_EQ(tile.own.digs, std::numeric_limits<std::uint32_t>::max());
}

TEST(MineTilesStore, a_change_is_written_and_a_file_that_does_not_read_is_kept_aside)
{
    test_support::Sandbox box;
    const auto path = mt::mine_tiles_path(box.path("data"), std::string("4242"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "4242.json");
    EXPECT_FALSE(mt::mine_tiles_path(box.path("data"), std::nullopt));

    mt::with_mine_tiles(*path, [](mt::MineTiles& tiles) {
        (void)mt::add_own_dig(tiles, "1:1:1:1", {}, false, 7);
        return true;
    });
    EXPECT_EQ(read_text(*path), R"({"tiles":{"1:1:1:1":{"own":{"digs":1,"finds":0,"res":{},"last_ts_ms":7}}}})");

    const auto other = mt::mine_tiles_path(box.path("data"), std::string("777"));
    std::filesystem::create_directories(other->parent_path());
    std::ofstream(*other) << "{broken";
    mt::with_mine_tiles(*other, [](mt::MineTiles& tiles) {
        EXPECT_TRUE(tiles.tiles.empty());
        (void)mt::add_own_dig(tiles, "2:1:1:1", {}, false, 8);
        return true;
    });
    EXPECT_EQ(read_text(other->string() + ".corrupt"), "{broken");
    EXPECT_NE(read_text(*other).find("2:1:1:1"), std::string::npos);
}

} // namespace

} // namespace mine_tiles_test
