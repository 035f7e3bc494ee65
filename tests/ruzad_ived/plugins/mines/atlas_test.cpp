/*
 * Checks how picture keys and numbers become cells, how XML text becomes an atlas, and how steps,
 * lifts and the catalogue are read from it. Parsing cases run on small XML strings, movement and
 * lift cases on levels drawn in ASCII, and the last test on the atlas built into the program. The
 * drawn levels are changed in place between expectations, so within such a test the order of the
 * lines matters. Results are compared as whole values where possible, and "nothing found" is
 * std::nullopt or a null pointer, not an error.
 */
#include "ruzad_ived/plugins/mines/atlas.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/debug_text.hpp"
#include "ruzad_ived/plugins/mines/ascii_level.hpp"
#include "ruzad_ived/plugins/mines/xml.hpp"

namespace atlas_test
{

namespace
{

namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace xml = ruzad_ived::plugins::mines::xml;
namespace parser = ruzad_ived::plugins::mines::parser;
using atlas::MineCell;
using atlas::MineDir;
using atlas::Xy;

// The exits are a sum of bits, t = 1, r = 2, b = 4 and l = 8: "br_1" gives 2 + 4 = 6 and "lrtb_4"
// gives 15.
TEST(CellFromImg, normalises_the_picture_key_and_reads_exits_and_lifts)
{
    struct Case
    {
        std::string img;
        MineCell cell;
    };

    // Letters that are no opening are dropped ("xq_2" becomes "_2"), and a missing underscore is
    // added ("tr" becomes "tr_"). "na_" and the empty key are kept as they are and cannot be
    // walked. The part after the underscore must be exactly "el" for a lift, so "b_el_x" is none.
    const std::vector<Case> cases = {
        {"br_1", {"rb_1", false, true, 6}},
        {"tb_el", {"tb_el", true, true, 5}},
        {"tr", {"tr_", false, true, 3}},
        {"lrtb_4", {"trbl_4", false, true, 15}},
        {"xq_2", {"_2", false, true, 0}},
        {"na_", {"na_", false, false, 0}},
        {"", {"", false, false, 0}},
        {"b_el_x", {"b_el_x", false, true, 4}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(atlas::cell_from_img(c.img), c.cell) << c.img;
    }
}

// 255 doubles as the answer for unreadable input, so a caller cannot tell "255" from "-1" or "".
// Blanks are allowed around the number but not inside it. "21" is read as a number; whether it
// lies on the grid is not decided here.
TEST(ParseAtlasU8, reads_0_to_255_with_blanks_and_a_plus_else_255)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"3", 3},
        {" 3 ", 3},
        {"+7", 7},
        {"0", 0},
        {"255", 255},
        {"007", 7},
        {"256", 255},
        {"21", 21},
        {"-1", 255},
        {"", 255},
        {"+", 255},
        {"3x", 255},
        {"1 2", 255},
        {"\xff", 255},
    };
    for (const auto& [raw, expected] : cases)
    {
        EXPECT_EQ(atlas::parse_atlas_u8(raw), expected) << raw;
    }
}

// The result is the whole part times ten plus the first decimal, cut and not rounded: "7.25" gives
// 70 + 2 = 72. A part that cannot be read counts as 0, so "x.5" gives 5 and "4.x" gives 40, and a
// whole part too large for 64 bits gives 0.
TEST(ParseTenths, counts_tenths_of_the_first_decimal)
{
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"12.5", 125},
        {"3", 30},
        {"7.25", 72},
        {" 1.5 ", 15},
        {"+2.0", 20},
        {".5", 5},
        {"x.5", 5},
        {"4.x", 40},
        {"", 0},
        {"-3", 0},
        {"2 . 7", 27},
        {"99999999999999999999", 0},
    };
    for (const auto& [amount, tenths] : cases)
    {
        EXPECT_EQ(atlas::parse_tenths(amount), tenths) << amount;
    }
    // The whole part just fits into 64 bits, but ten times it does not: the result stays at the
    // maximum instead of wrapping.
    EXPECT_EQ(atlas::parse_tenths("18446744073709551615.9"), UINT64_MAX);
}

// The colons keep keys apart: without them 1, 2, 10, 3 and 1, 21, 0, 3 would both read 12103.
TEST(MineTileKey, joins_the_numbers_in_decimal)
{
    EXPECT_EQ(atlas::mine_tile_key(1, 2, 10, 3), "1:2:10:3");
    EXPECT_EQ(atlas::mine_tile_key(0, 0, 0, 0), "0:0:0:0");
}

TEST(ParseMineAtlas, reads_levels_cells_and_names_in_file_order)
{
    // Holds the oddities in one text: a repeated level attribute, blanks around values, x values
    // off the grid or unreadable, a cell inside CDATA, a cell outside any mine, and a mine with
    // neither level nor cells.
    const std::string text = R"(<?xml version="1.0"?>
<!-- a comment --><!DOCTYPE mines>
<mines>
  <mine mineid="2" level="3" level="4" other="x">
    <cell x=" 3 " y="0" img=" br_1 " name=" Провал , уровень 4" tooltip="t"/>
    <cell x="21" y="0" img="t_1"/>
    <cell x="-1" y="0" img="t_1"/>
    <cell x="" y="0" img="t_1"/>
    <cell x="4" y="0" img="l_2" name="Другое"/>
    <![CDATA[<cell x="5" y="0" img="t_1"/>]]>
  </mine>
  <cell x="1" y="1" img="t_1"/>
  <mine mineid="7"></mine>
</mines>)";
    const auto parsed = xml::parse_mine_atlas(text);
    ASSERT_TRUE(parsed) << xml::value(parsed.error());
    ASSERT_EQ(parsed->size(), 2u);
    const auto& first = (*parsed)[0];
    EXPECT_EQ(first.mine_id, 2);
    // Of two level attributes the later one wins.
    EXPECT_EQ(first.level, 4);
    // The name is the text before the comma, trimmed, from the first cell that has one; "Другое"
    // on a later cell does not replace it.
    EXPECT_EQ(first.mine_name, "Провал");
    EXPECT_EQ(first.cells[atlas::cell_index(3, 0)], (MineCell{"rb_1", false, true, 6}));
    EXPECT_EQ(first.cells[atlas::cell_index(4, 0)].img, "l_2");
    // Markup inside CDATA is text, so this cell stays as if never given.
    EXPECT_EQ(first.cells[atlas::cell_index(5, 0)], MineCell{});
    const auto& second = (*parsed)[1];
    EXPECT_EQ(second.mine_id, 7);
    // A missing level attribute leaves 0, and the mine is still listed.
    EXPECT_EQ(second.level, 0);
    EXPECT_EQ(second.mine_name, "");
    // The cell that stood between the two mines must not be carried into the one that follows it.
    for (const auto& cell : second.cells)
    {
        EXPECT_EQ(cell, MineCell{});
    }
}

// The reference in the picture key is not decoded; its characters are then dropped as
// non-openings, which leaves "t_1". In the name it stays as written, and the stray byte becomes
// U+FFFD, encoded as EF BF BD.
TEST(ParseMineAtlas, keeps_references_as_written_and_replaces_bad_utf8)
{
    const auto parsed = xml::parse_mine_atlas(
        "<m><mine mineid=\"1\" level=\"1\"><cell x=\"0\" y=\"0\" img=\"t&amp;_1\" name=\"A\xff&lt;B, c\"/></mine></m>");
    ASSERT_TRUE(parsed) << xml::value(parsed.error());
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].mine_name, "A\xEF\xBF\xBD&lt;B");
    EXPECT_EQ((*parsed)[0].cells[0].img, "t_1");
}

// Only one level is open at a time. The inner start tag replaces the outer level, cells included,
// the first end tag stores the inner one, and the second end tag has nothing left to store. With
// mine 3 that makes two levels.
TEST(ParseMineAtlas, a_second_mine_before_the_first_ends_discards_the_first)
{
    const auto parsed = xml::parse_mine_atlas(R"(<r><mine mineid="1" level="1"><cell x="0" y="0" img="t_1"/>
        <mine mineid="1" level="2"><cell x="1" y="0" img="r_1" name="B"/></mine></mine>
        <mine mineid="3" level="1"/></r>)");
    ASSERT_TRUE(parsed) << xml::value(parsed.error());
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].level, 2);
    EXPECT_EQ((*parsed)[0].cells[0], MineCell{});
    EXPECT_EQ((*parsed)[0].cells[1].img, "r_1");
    EXPECT_EQ((*parsed)[1].mine_id, 3);
}

// No text at all is a valid atlas without levels, while a wrong end tag, an unfinished tag and an
// unclosed attribute value are errors. A text one byte over the size limit is refused too.
TEST(ParseMineAtlas, an_empty_text_is_an_empty_atlas_and_broken_xml_an_error)
{
    const auto empty = xml::parse_mine_atlas("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    for (const std::string text : {"<mines><mine></mines>", "<mines", "<a b=\"1></a>"})
    {
        const auto broken = xml::parse_mine_atlas(text);
        ASSERT_FALSE(broken) << text;
        EXPECT_TRUE(xml::value(broken.error()).starts_with("Xml(\"")) << xml::value(broken.error());
    }
    const std::string too_big(xml::MAX_MINES_XML_BYTES + 1, ' ');
    EXPECT_FALSE(xml::parse_mine_atlas(too_big));
}

TEST(ParseMineAtlas, reads_up_to_the_level_limit_and_refuses_one_mine_element_more)
{
    const auto repeated = [](std::size_t count, std::string_view element) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
        {
            text += element;
        }
        return text;
    };
    // The elements stand side by side without a root, which the parser accepts; exactly the limit
    // still succeeds.
    const auto full = xml::parse_mine_atlas(repeated(xml::MAX_MINE_LEVELS, "<mine mineid=\"1\" level=\"2\"/>"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), xml::MAX_MINE_LEVELS);
    const std::size_t over = xml::MAX_MINE_LEVELS + 1;
    // Replaced levels count as well: each one was a grid.
    for (const std::string& text : {repeated(over, "<mine/>"), repeated(over, "<mine>") + repeated(over, "</mine>")})
    {
        const auto refused = xml::parse_mine_atlas(text);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "the file has more than 256 mine levels");
    }
    // The walk stops at the limit, the parse does not: what follows the
    // limit still has to be well-formed, and whatever it holds, the limit
    // is the answer.
    const std::string beyond = repeated(over, "<mine/>");
    // The error position is that of the wrong name, right after "</", so the length of this prefix
    // is the expected byte offset.
    const std::string up_to_the_wrong_name = "<r>" + beyond + "<a></";
    const auto malformed = xml::parse_mine_atlas(up_to_the_wrong_name + "b></r>");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().text, "Start-end tags mismatch at byte " + std::to_string(up_to_the_wrong_name.size()));
    // A further level with a cell comes after the limit has been passed; it must neither be stored
    // nor change the error.
    const auto more = xml::parse_mine_atlas("<r>" + beyond + "<mine mineid=\"1\"><cell x=\"0\" y=\"0\"/></mine></r>");
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().text, "the file has more than 256 mine levels");
}

TEST(MineStep, needs_both_cells_walkable_and_one_side_open)
{
    // (1,0) opens only down; (1,1) opens left towards (0,1), which does not
    // open back.
    auto level = mine_test::ascii_level({
        "o o o",
        "  |",
        "o<o o",
    });
    // Turns (2,0) into a cell that cannot be walked. In the drawing a cell stands at column 2x and
    // passages stand between cells, so the bar in column 2 joins (1,0) and (1,1).
    level.cells[atlas::cell_index(2, 0)] = atlas::cell_from_img("na_");
    const auto& cells = level.cells;
    EXPECT_EQ(atlas::mine_step(cells, 1, 0, MineDir::Down), (Xy{1, 1}));
    EXPECT_EQ(atlas::mine_step(cells, 1, 0, MineDir::Left), std::nullopt);
    EXPECT_EQ(atlas::mine_step(cells, 1, 0, MineDir::Right), std::nullopt);
    EXPECT_EQ(atlas::mine_step(cells, 1, 0, MineDir::Up), std::nullopt);
    // A passage opened on one side can be walked both ways.
    EXPECT_EQ(atlas::mine_step(cells, 0, 1, MineDir::Right), (Xy{1, 1}));
    EXPECT_EQ(atlas::mine_step(cells, 1, 1, MineDir::Left), (Xy{0, 1}));
    EXPECT_EQ(atlas::mine_step(cells, 1, 1, MineDir::Up), (Xy{1, 0}));
    // Off the grid, and a cell the level does not give.
    EXPECT_EQ(atlas::mine_step(cells, 0, 0, MineDir::Up), std::nullopt);
    // Nothing is drawn below row 1, so the target is an empty cell, which cannot be entered.
    EXPECT_EQ(atlas::mine_step(cells, 0, 1, MineDir::Down), std::nullopt);
    // The starting cell is checked as well: x = 25 is off the grid even though the step leads back
    // towards it.
    EXPECT_EQ(atlas::mine_step(cells, 25, 0, MineDir::Left), std::nullopt);
}

TEST(LiftCell, takes_the_table_cell_up_and_the_other_lift_down)
{
    auto level = mine_test::ascii_level({"o-E-o-o-E-o"}, 1, 1);
    // Mine 1 level 1's up-lift is (2, 10): not an elevator here.
    EXPECT_EQ(atlas::lift_cell(level, false), std::nullopt);
    // The down-lift is defined by the up-lift: while the table's cell is no elevator, there is no
    // down-lift either, although two lifts are drawn.
    EXPECT_EQ(atlas::lift_cell(level, true), std::nullopt);
    level.cells[atlas::cell_index(2, 10)] = atlas::cell_from_img("t_el");
    EXPECT_EQ(atlas::lift_cell(level, false), (Xy{2, 10}));
    // Now three cells are lifts. Of the two that are not the up-lift, (1, 0) is taken and not (4,
    // 0).
    EXPECT_EQ(atlas::lift_cell(level, true), (Xy{1, 0}));
    // The cells stay the same, but the lift table has no row for mine 4, so the up-lift is
    // unknown.
    level.mine_id = 4;
    EXPECT_EQ(atlas::lift_cell(level, false), std::nullopt);
}

// A window is the 3 × 3 view centred on a cell. The two lifts differ in what surrounds them, so
// each window leads back to its own lift.
TEST(LocateOnLift, names_the_one_lift_whose_window_matches)
{
    auto level = mine_test::ascii_level({
        "o-E-o o o",
        "        |",
        "o-o o-E-o",
    });
    EXPECT_EQ(atlas::locate_on_lift(level, mine_test::window_at(level, 1, 0)), (Xy{1, 0}));
    EXPECT_EQ(atlas::locate_on_lift(level, mine_test::window_at(level, 3, 1)), (Xy{3, 1}));
    // Not 3 × 3.
    auto short_window = mine_test::window_at(level, 1, 0);
    short_window.pop_back();
    EXPECT_EQ(atlas::locate_on_lift(level, short_window), std::nullopt);
    // A centre that is no lift's.
    EXPECT_EQ(atlas::locate_on_lift(level, mine_test::window_at(level, 0, 1)), std::nullopt);
}

// Both lifts stand between two joined neighbours on the top row, so their surroundings look alike.
// The answer has to be none, because taking the first match could put the client on the wrong
// lift.
TEST(LocateOnLift, a_window_that_fits_two_lifts_gives_none)
{
    const auto level = mine_test::ascii_level({
        "o-E-o o-E-o",
    });
    // Built by hand: the second flag of a cell opens right and the fourth left, as the drawing has
    // it around either lift.
    parser::TunnelGrid window(3, std::vector<parser::TunnelCell>(3));
    window[1][0] = {1, {false, true, false, false}};
    window[1][1] = {10, {false, true, false, true}};
    window[1][2] = {1, {false, false, false, true}};
    EXPECT_EQ(atlas::locate_on_lift(level, window), std::nullopt);
    // Variant 0 leaves a cell out of the comparison, but not its openings.
    window[1][1].variant = 0;
    // The openings still fit both lifts, so dropping the picture from the comparison does not make
    // the window unique.
    EXPECT_EQ(atlas::locate_on_lift(level, window), std::nullopt);
    window[1][1].variant = 3;
    EXPECT_EQ(atlas::locate_on_lift(level, window), std::nullopt);
}

// The atlas is unsorted on purpose: the result is ordered by mine id, takes the name from the
// mine's first entry and the highest level found. Mine 3 comes from levels 2 and 5, so it reads 5
// but keeps the name given with level 2.
TEST(MineCatalog, lists_each_mine_once_with_its_deepest_level)
{
    atlas::MineAtlas atlas;
    atlas.push_back({.mine_id = 3, .level = 2, .mine_name = "Пыльный"});
    atlas.push_back({.mine_id = 1, .level = 1, .mine_name = "Подгорный"});
    atlas.push_back({.mine_id = 3, .level = 5, .mine_name = "другое"});
    atlas.push_back({.mine_id = 1, .level = 4, .mine_name = ""});
    const std::vector<atlas::MineCatalogEntry> expected = {{1, "Подгорный", 4}, {3, "Пыльный", 5}};
    EXPECT_EQ(atlas::mine_catalog(atlas), expected);
}

TEST(BuiltInAtlas, answers_the_lookups_of_the_lift_table)
{
    const auto& built_in = atlas::mine_atlas();
    // Same address on both calls: the built-in atlas is one shared object, so pointers to its
    // levels can be kept while other code calls it again.
    EXPECT_EQ(&built_in, &atlas::mine_atlas());
    const auto* first = atlas::find_mine_level(built_in, 1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(atlas::lift_cell(*first, false), (Xy{2, 10}));
    EXPECT_EQ(atlas::lift_cell(*first, true), (Xy{3, 3}));
    const auto* fifth = atlas::find_mine_level(built_in, 1, 5);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(atlas::lift_cell(*fifth, false), (Xy{5, 18}));
    EXPECT_EQ(atlas::lift_cell(*fifth, true), (Xy{19, 12}));
    // The level given is the one being left, and the flag says down: leaving level 1 downwards
    // arrives at the up-lift of level 2.
    EXPECT_EQ(atlas::arrival_lift(built_in, 1, 1, true), (Xy{9, 5}));
    // Upwards it is the other way round: leaving level 2 arrives at the down-lift of level 1.
    EXPECT_EQ(atlas::arrival_lift(built_in, 1, 2, false), (Xy{3, 3}));
    EXPECT_EQ(atlas::arrival_lift(built_in, 1, 1, false), std::nullopt);
    EXPECT_EQ(atlas::find_mine_level(built_in, 2, 4), nullptr);
    EXPECT_EQ(atlas::arrival_lift(built_in, 2, 3, true), std::nullopt);
    EXPECT_EQ(atlas::arrival_lift({}, 1, 1, true), std::nullopt);
    // The level below 255 does not fit into a byte; the sum must not wrap round to level 0.
    EXPECT_EQ(atlas::arrival_lift(built_in, 1, 255, true), std::nullopt);
    const std::vector<atlas::MineCatalogEntry> catalog = {{1, "Подгорный", 6}, {2, "Провал", 3}, {3, "Пыльный", 3}};
    EXPECT_EQ(atlas::mine_catalog(built_in), catalog);
}

} // namespace

} // namespace atlas_test
