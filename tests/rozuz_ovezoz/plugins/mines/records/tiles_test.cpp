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

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "support/sandbox.hpp"

namespace mine_tiles_test
{

namespace
{

namespace mt = rozuz_ovezoz::plugins::mines::tiles;
using Finding = ruzad_ived::plugins::mines::findings::DiggFinding;

// A file that cannot be opened gives an empty text, so a missing file shows up as a mismatch in
// the caller's comparison.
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
    // Keys are sorted as text, which puts mine 10 before mine 2 in the file.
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
    // The note gets no time, so the text below has "kind_at" but no "note_at".
    tile.kind = mt::TileKind::Bad;
    tile.kind_at = 100;
    tile.note = "руда";
    tile.own = {.digs = 2, .finds = 1, .res = {{"Уголь", 15}}, .last_ts_ms = 9};
    tile.shared["s1"] = {.digs = 1, .finds = 0, .res = {}, .last_ts_ms = 1};
    const std::string text = mt::tiles_file_text(tiles);
    // The members come in a fixed order that is not alphabetical, and a sample that is written
    // shows its zero and empty values too. Changing either changes the bytes of a saved file.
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
    // One broken rule refuses the whole store, whereas the knowledge import skips a single tile.
    // The numbers must be whole and fit 32 bits, and 4294967296 is the first that does not. A
    // known member given twice is refused as well, in the store, a tile or a sample.
    const std::vector<std::string> bad = {
        "[1]",
        "not json",
        R"({"tiles":{"1:1:1:1":{"kind":"great"}}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":-1}}}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":4294967296}}}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":1.5}}}})",
        R"({"tiles":[]})",
        R"({"tiles":{"1:1:1:1":{"kind":"good","kind":"bad"}}})",
        R"({"tiles":{},"tiles":{}})",
        R"({"tiles":{"1:1:1:1":{"own":{"digs":1,"digs":2}}}})",
        R"({"tiles":{"1:1:1:1":{"shared":{"s":{"finds":1,"finds":1}}}}})",
    };
    for (const auto& text : bad)
    {
        EXPECT_FALSE(mt::parse_mine_tiles(text)) << text;
    }
    // The unknown member "version" is passed over, and null reads like a member that is absent.
    const auto unknown = mt::parse_mine_tiles(R"({"version":2,"tiles":{"1:1:1:1":{"kind":null,"note":null}}})");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->tiles.at("1:1:1:1").kind);

    // A key given twice in a map keeps its last value; a member not read is not looked into.
    const auto repeated = mt::parse_mine_tiles(
        R"({"x":{"a":1,"a":2},"sources":{"s":"A","s":"B"},)"
        R"("tiles":{"1:1:1:1":{"kind":"good"},"1:1:1:1":["bad",null,null,null,[1,0,{"R":1,"R":2},0]]}})");
    ASSERT_TRUE(repeated) << repeated.error();
    EXPECT_EQ(repeated->sources.at("s"), "B");
    // The second value for this key is a tile in array form; it replaces the first one whole, so
    // the mark is "bad" and not "good".
    EXPECT_EQ(repeated->tiles.at("1:1:1:1").kind, mt::TileKind::Bad);
    EXPECT_EQ(repeated->tiles.at("1:1:1:1").own.res.at("R"), 2U);
}

TEST(MineTilesForm, each_record_may_be_given_as_an_array_of_its_members)
{
    // The place in the array decides the member. A store is source_id, sources, tiles; a tile is
    // kind, note, kind_at, note_at, own; a sample is digs, finds, res, last_ts_ms. Reordering the
    // members would therefore change the meaning of such files.
    const auto read =
        mt::parse_mine_tiles(R"([null,{"s1":"Друг"},{"1:1:1:1":["good","руда",5,null,[2,1,{"A":3},9]]}])");
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->source_id);
    EXPECT_EQ(read->sources.at("s1"), "Друг");
    const mt::MineTile& tile = read->tiles.at("1:1:1:1");
    EXPECT_EQ(tile.kind, mt::TileKind::Good);
    EXPECT_EQ(tile.note, "руда");
    EXPECT_EQ(tile.kind_at, 5U);
    EXPECT_FALSE(tile.note_at);
    EXPECT_EQ(tile.own, (mt::TileSample{.digs = 2, .finds = 1, .res = {{"A", 3}}, .last_ts_ms = 9}));

    // Values missing at the end take their defaults; one too many is no store.
    const auto short_form = mt::parse_mine_tiles(R"({"tiles":{"1:1:1:1":[],"1:1:1:2":{"own":[4]}}})");
    ASSERT_TRUE(short_form) << short_form.error();
    EXPECT_EQ(short_form->tiles.at("1:1:1:2").own.digs, 4U);
    // A sample has four members and a store three, so five and four values are too many.
    EXPECT_FALSE(mt::parse_mine_tiles(R"({"tiles":{"1:1:1:1":{"own":[1,1,{},1,1]}}})"));
    EXPECT_FALSE(mt::parse_mine_tiles(R"([null,{},{},1])"));
}

TEST(MineTilesStore, a_file_that_cannot_be_read_or_written_is_reported_as_character_records)
{
    namespace sh = rozuz_ovezoz::records::storage_health;
    test_support::Sandbox box;
    auto sink = std::make_shared<test_support::RecordingSink>();
    common::log::ScopedCapture capture;

    // A folder where the file should be cannot be read as one.
    auto reads = std::make_shared<sh::StorageHealth>(box.path("data"), box.path("config"), sink);
    // The tracker is set for the whole module, not for one path, so it has to be in place before
    // the store is first touched.
    mt::use_storage_health(reads);
    const auto unreadable = mt::mine_tiles_path(box.path("data"), std::string("5151"));
    std::filesystem::create_directories(*unreadable);
    // Returning false from the callback means nothing is to be written, so the failure found next
    // can come from the read alone.
    EXPECT_FALSE(mt::with_mine_tiles(*unreadable, [](mt::MineTiles&) { return false; }));
    auto failure = sh::storage_failure(*reads);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, sh::StoreKind::CharacterRecords);
    EXPECT_EQ(failure->op, sh::StorageOp::Read);
    // The path is reported relative to the data folder.
    EXPECT_EQ(failure->path, "mine-tiles/5151.json");

    // A folder that takes no new file, whoever runs the test.
    auto writes = std::make_shared<sh::StorageHealth>(box.path("data"), box.path("config"), sink);
    // A new tracker, so that the write failure is not mixed up with the read failure recorded
    // before.
    mt::use_storage_health(writes);
    // Taking away the write permission would not stop a test run by root, but the kernel's sysfs
    // refuses new files even to root.
    std::filesystem::create_directory_symlink("/sys/kernel", box.path("locked"));
    const auto unwritable = mt::mine_tiles_path(box.path("locked"), std::string("5252"));
    // The result is what the callback answered, even though the write behind it fails; the failure
    // is seen through the tracker.
    EXPECT_TRUE(mt::with_mine_tiles(*unwritable, [](mt::MineTiles& tiles) {
        (void)mt::add_own_dig(tiles, "1:1:1:1", {}, false, 7);
        return true;
    }));
    failure = sh::storage_failure(*writes);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->area, sh::StoreKind::CharacterRecords);
    EXPECT_EQ(failure->op, sh::StorageOp::Write);
    // Takes the tracker out again, so that later tests do not report into this one.
    mt::use_storage_health(nullptr);
}

TEST(MineTilesOwnDig, counts_digs_finds_and_tenths_and_stops_at_the_maximum)
{
    mt::MineTiles tiles;
    // Amounts are texts in whole or decimal units and are stored in tenths: "2" becomes 20 and
    // "1.5" becomes 15.
    const std::vector<Finding> found = {{.name = "A", .amount = "2"}, {.name = "B", .amount = "1.5"}};
    auto tile = mt::add_own_dig(tiles, "1:3:4:7", found, true, 50);
    EXPECT_EQ(tile.own.digs, 1u);
    // Finds counts digs that brought something, not the things found: two resources in one dig are
    // one find.
    EXPECT_EQ(tile.own.finds, 1u);
    EXPECT_EQ(tile.own.res.at("A"), 20u);
    EXPECT_EQ(tile.own.res.at("B"), 15u);
    tile = mt::add_own_dig(tiles, "1:3:4:7", {}, false, 40);
    EXPECT_EQ(tile.own.digs, 2u);
    EXPECT_EQ(tile.own.finds, 1u);
    EXPECT_EQ(tile.own.last_ts_ms, 50u) << "an earlier clock does not move the time back";

    // One below an overflow: the counter must stay at its maximum, because wrapping round would
    // turn a much dug cell into one with 0 digs.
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
        // True asks for the changed store to be written back.
        return true;
    });
    EXPECT_EQ(read_text(*path), R"({"tiles":{"1:1:1:1":{"own":{"digs":1,"finds":0,"res":{},"last_ts_ms":7}}}})");

    const auto other = mt::mine_tiles_path(box.path("data"), std::string("777"));
    std::filesystem::create_directories(other->parent_path());
    std::ofstream(*other) << "{broken";
    // A file that does not parse gives the callback an empty store, so play goes on without the
    // old records.
    mt::with_mine_tiles(*other, [](mt::MineTiles& tiles) {
        EXPECT_TRUE(tiles.tiles.empty());
        (void)mt::add_own_dig(tiles, "2:1:1:1", {}, false, 8);
        return true;
    });
    // The old text is moved aside before the new store takes its name; otherwise this write would
    // destroy it.
    EXPECT_EQ(read_text(other->string() + ".corrupt"), "{broken");
    EXPECT_NE(read_text(*other).find("2:1:1:1"), std::string::npos);
}

TEST(MineTilesStore, a_store_that_cannot_be_serialised_is_not_written_and_the_change_stays_in_memory)
{
    test_support::Sandbox box;
    common::log::ScopedCapture capture;
    const auto path = mt::mine_tiles_path(box.path("data"), std::string("6161"));
    ASSERT_TRUE(path);
    // A note that is not UTF-8 cannot become JSON text.
    EXPECT_NO_THROW(mt::with_mine_tiles(*path, [](mt::MineTiles& tiles) {
        // These two bytes do not occur in UTF-8, and nlohmann's dump throws on such a text. The
        // exception must not reach the caller.
        tiles.tiles["1:1:1:1"].note = std::string("\xff\xfe");
        return true;
    }));
    // A failed serialisation leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(*path));
    bool logged = false;
    for (const auto& line : capture.lines())
    {
        logged = logged || line.find("mine tiles serialize failed: ") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    // There is no file, so the note can come from nowhere but the store held in memory.
    EXPECT_EQ(mt::copy_mine_tiles(*path).tiles.at("1:1:1:1").note, std::string("\xff\xfe"));
}

} // namespace

} // namespace mine_tiles_test
