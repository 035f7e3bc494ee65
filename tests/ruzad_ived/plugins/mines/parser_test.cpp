/*
 * Runs the mine page reader over a stored page, short windows-1251 snippets and small JSON grids,
 * and compares the fields or the error text it gives back. Many snippets come from one helper that
 * supplies valid globals, so that a row differs from a readable page in one place. Errors are
 * compared by their exact wording, except for malformed JSON, where a fixed prefix is enough. The
 * remaining tests call the reader's smaller functions directly: the mine number from a name, the
 * button link, the tunnel grid and the debug texts.
 */
#include "ruzad_ived/plugins/mines/parser.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "support/fixtures.hpp"

namespace mine_parser_test
{

namespace
{

namespace parser = ruzad_ived::plugins::mines::parser;
using parser::MinePageButton;
using parser::TunnelCell;

// A page with the globals the reader needs, in windows-1251.
std::string page_with(const std::string& extra, const std::string& pos = "[4, 7, 2, 15]")
{
    // The three globals are readable as they stand, so a row that fails does so through its own
    // `pos` or `extra`. The literals are joined first and encoded as a whole, because the reader
    // is given the page's bytes, not the decoded text.
    return common::cp1251::encode(
        "<script>var pg_id = 9; var mine = [\"Подгорный\"]; var pos = " + pos + "; " + extra + "</script>");
}

TEST(ParseMinePage, reads_the_stored_page)
{
    const auto page = parser::parse_mine_page(test_support::load_fixture("page/mine/page.html"));
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(page->pg_id, 48213u);
    // The row comes before the column in `pos`: in the edge cases below, [4, 200, 0, 3] reads as y
    // 4 and x 200.
    EXPECT_EQ(page->y, 4);
    EXPECT_EQ(page->x, 7);
    EXPECT_EQ(page->level, 2);
    EXPECT_EQ(page->cooldown_sec, 15);
    EXPECT_EQ(page->mine_name, "Подгорный рудник");
    EXPECT_EQ(page->mine_id, 1);
    EXPECT_EQ(page->dir_vcodes, (std::array<std::string, 4>{"a0c1", "b1d2", "c2e3", "d3f4"}));
    // The count is asserted, not just expected, because the indexes up to 5 below would run past a
    // shorter vector.
    ASSERT_EQ(page->buttons.size(), 6u);
    EXPECT_EQ(page->buttons[1], (MinePageButton{"inv", "Рюкзак", "77", "main.php?get_id=56&act=10&go=inv&vcode=77"}));
    // A vcode alone does not make a link: "digg" has one and still gets none. "ret" is an id that
    // can be linked, but its vcode is empty here.
    EXPECT_EQ(page->buttons[4], (MinePageButton{"digg", "Копать", "d9", std::nullopt}));
    EXPECT_EQ(page->buttons[5], (MinePageButton{"ret", "Выход", "", std::nullopt}));
    ASSERT_EQ(page->tunnels.size(), 3u);
    EXPECT_EQ(page->tunnels[1][0], (TunnelCell{10, {true, true, false, false}}));
    ASSERT_TRUE(page->hpmp);
    EXPECT_EQ(page->hpmp->hp, 120u);
}

TEST(ParseMinePage, fails_in_the_order_mine_pos_pg_id_then_the_shape_of_pos)
{
    struct Case
    {
        std::string bytes;
        // Empty stands for malformed JSON in `mine`; the loop then compares the start of the
        // message instead of the whole.
        std::string error;
    };

    // The numbers in `pos` are y, x, level and cooldown. On level 1 a coordinate of 21 is off the
    // grid, in either place. 256, -1, 1.5 and a quoted "1" fail sooner, as values that do not fit
    // the field. The fourth number has its own error, given both when it is missing and when it is
    // negative. A pg_id without digits, or with twenty nines, which is more than 64 bits hold, is
    // reported as absent.
    const std::vector<Case> cases = {
        {test_support::load_fixture("page/mine/page_without_mine.html"), "required marker `mine` is absent"},
        {common::cp1251::encode("var pos = [1,2,1,0]; var pg_id = 1;"), "required marker `mine` is absent"},
        {common::cp1251::encode("var mine = []; var pg_id = 1;"), "required marker `pos` is absent"},
        {common::cp1251::encode("var mine = []; var pos = [1,2,1,0];"), "required marker `pg_id` is absent"},
        {common::cp1251::encode("var mine = []; var pos = [1,2,1,0]; var pg_id = ;"),
         "required marker `pg_id` is absent"},
        {common::cp1251::encode("var mine = []; var pos = [1,2,1,0]; var pg_id = 99999999999999999999;"),
         "required marker `pg_id` is absent"},
        {common::cp1251::encode("var mine = [1,,x]; var pos = [1,2,1,0]; var pg_id = 1;"), ""},
        {page_with("", "[1, 21, 1, 0]"), "unexpected shape: pos off the mine grid"},
        {page_with("", "[21, 1, 1, 0]"), "unexpected shape: pos off the mine grid"},
        {page_with("", "[4, 7, 2]"), "unexpected shape: pos[3]"},
        {page_with("", "[4, 7, 2, -1]"), "unexpected shape: pos[3]"},
        {page_with("", "[256, 7, 2, 0]"), "unexpected shape: pos field"},
        {page_with("", "[-1, 7, 2, 0]"), "unexpected shape: pos field"},
        {page_with("", "[1.5, 7, 2, 0]"), "unexpected shape: pos field"},
        {page_with("", "[\"1\", 7, 2, 0]"), "unexpected shape: pos field"},
        {page_with("var tunnels = [[[\"x\"]]];"), "unexpected shape: tunnels"},
        {page_with("var tunnels = [[[]]];"), "unexpected shape: tunnels"},
    };
    for (const auto& c : cases)
    {
        const auto page = parser::parse_mine_page(c.bytes);
        // The error may be read only from a failed result, so the case must stop here if the page
        // was accepted.
        ASSERT_FALSE(page) << c.bytes;
        if (c.error.empty())
        {
            EXPECT_TRUE(page.error().text().starts_with("malformed JSON: var mine: ")) << page.error().text();
        }
        else
        {
            EXPECT_EQ(page.error().text(), c.error) << c.bytes;
        }
    }
    // Kept out of the table because the empty error there already stands for `mine`. Broken JSON
    // in `tunnels` fails the whole page, unlike broken JSON in `actions`, which is dropped.
    const auto bad_tunnels = parser::parse_mine_page(page_with("var tunnels = [[x]];"));
    ASSERT_FALSE(bad_tunnels);
    EXPECT_TRUE(bad_tunnels.error().text().starts_with("malformed JSON: var tunnels: ")) << bad_tunnels.error().text();
}

TEST(ParseMinePage, reads_the_edges_of_pos_and_pg_id)
{
    struct Case
    {
        std::string bytes;
        // These stand in the order x, y, while the page text gives y first, so the first two
        // numbers of a row appear swapped here.
        std::uint8_t x, y, level;
        std::uint16_t cooldown;
        std::uint64_t pg_id;
    };

    // Level 0 takes an x of 200, although 21 is refused on level 1. On level 1 the last cell, (20,
    // 20), is accepted. A cooldown of 70000 is held at 65535, the most 16 bits can carry, and a
    // fifth number is ignored. Leading zeros do not change a pg_id: 00123 is 123.
    const std::vector<Case> cases = {
        {page_with("", "[4, 200, 0, 3]"), 200, 4, 0, 3, 9},
        {page_with("", "[20, 20, 1, 70000, 9]"), 20, 20, 1, 65535, 9},
        {common::cp1251::encode("var mine=[]; var pos=[1,2,3,4]; var pg_id = 00123;"), 2, 1, 3, 4, 123},
        // A longer name does not hide the real one.
        {common::cp1251::encode("var pg_idx = 5; var mine=[]; var pos=[1,2,3,4]; var pg_id\n=\t77;"), 2, 1, 3, 4, 77},
    };
    for (const auto& c : cases)
    {
        const auto page = parser::parse_mine_page(c.bytes);
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a page that was read.
        ASSERT_TRUE(page) << c.bytes << ": " << page.error().text();
        EXPECT_EQ(page->x, c.x);
        EXPECT_EQ(page->y, c.y);
        EXPECT_EQ(page->level, c.level);
        EXPECT_EQ(page->cooldown_sec, c.cooldown);
        EXPECT_EQ(page->pg_id, c.pg_id);
    }
}

// The page's bytes are read as they came; with a byte-order mark, the page
// is decoded whole first. Both readings of one page agree, value or error.
TEST(ParseMinePage, reads_the_bytes_as_the_decoded_page_reads)
{
    const std::string globals = "var pg_id = 9; var mine = [\"Подгорный\", 1]; var pos = [4, 7, 2, 15];";
    // The list mixes pages that read well with pages that fail, since both kinds must agree. The
    // last one is written as raw bytes: 0x98 has no letter assigned in windows-1251, so it cannot
    // be spelled as ordinary text.
    const std::vector<std::string> pages = {
        test_support::load_fixture("page/mine/page.html"),
        common::cp1251::encode("<p>Шахта</p><script>" + globals + " var inshp = [1, 2, 3, 4];</script>"),
        // Letters beyond ASCII next to a name make it another name.
        common::cp1251::encode("var pg_idы = 5; var mine = []; var pos = [1,2,3,4]; var pg_id = 7;"),
        common::cp1251::encode("Шахтаvar pg_id = 5; var mine = []; var pos = [1,2,3,4]; var pg_id = 7;"),
        common::cp1251::encode("var mine = []; var pos = [1,2,3,4]; Яvar pg_id = 5;"),
        common::cp1251::encode("var mineЖ = [1]; var mine = [\"Ж\"]; var pos = [1,2,3,4]; var pg_id = 7;"),
        // White space beyond ASCII (a no-break space) before "=".
        common::cp1251::encode("var mine\u00a0= [\"Ё\"]; var pos = [1,2,3,4]; var pg_id\u00a0=\u00a07;"),
        common::cp1251::encode(
            globals + " var actions = [\"а\", \"б\"]; var buttons = [[\"inv\", \"Рюкзак\", \"77\"]];"),
        common::cp1251::encode(globals + " var tunnels = [[[0, 1, 0, 1, 0]]]; var inshp = [5, 6, 7, 8, 9];"),
        common::cp1251::encode(globals + " var tunnels = [[\"ж\"]];"),
        common::cp1251::encode(globals + " var tunnels = [[ж]];"),
        common::cp1251::encode("var mine = [\"ж\",,]; var pos = [1,2,3,4]; var pg_id = 7;"),
        common::cp1251::encode("var mine = [\"ж\"]; var pos = [\"ё\", 2, 3, 4]; var pg_id = 7;"),
        common::cp1251::encode("var mine = [\"ж\"]; var pos = [1, 2, 3, 4];"),
        std::string("var mine = [\"\x98\xff\"]; var pos = [1, 2, 3, 4]; var pg_id = 7;"),
    };
    for (const auto& bytes : pages)
    {
        const auto as_bytes = parser::parse_mine_page(bytes);
        // The three bytes in front are the UTF-8 byte-order mark, which sends the same page down
        // the other way of reading.
        const auto decoded = parser::parse_mine_page("\xEF\xBB\xBF" + common::cp1251::decode_windows_1251(bytes));
        // Must hold before either side is opened: with one value and one error, both branches
        // below would read a result that is not there.
        ASSERT_EQ(as_bytes.has_value(), decoded.has_value()) << bytes;
        if (as_bytes)
        {
            EXPECT_EQ(*as_bytes, *decoded) << bytes;
        }
        else
        {
            // The whole text is compared, so whatever detail follows the prefix of a malformed
            // JSON error must be the same in both readings.
            EXPECT_EQ(as_bytes.error().text(), decoded.error().text()) << bytes;
        }
    }
}

TEST(ParseMinePage, reads_names_vcodes_and_buttons_leniently)
{
    // An object instead of an array is still valid JSON, so the page is read, with no name and
    // mine number 0.
    const auto empty_mine =
        parser::parse_mine_page(common::cp1251::encode("var mine = {}; var pos=[1,2,3,4]; var pg_id=1;"));
    ASSERT_TRUE(empty_mine) << empty_mine.error().text();
    EXPECT_EQ(empty_mine->mine_name, "");
    EXPECT_EQ(empty_mine->mine_id, 0);

    // The 5 in `actions` is no string and leaves its slot empty, as do the two slots with no
    // entry. A button of two fields is kept with an empty vcode. One whose caption is a number,
    // and an entry that is no array, are dropped without failing the page.
    const auto page =
        parser::parse_mine_page(page_with("var actions = [\"up\", 5]; var buttons = [[\"inf\", \"Инфо\"], [\"look\", "
                                          "\"Смотреть\", \"v\"], [\"inv\", 3, \"v\"], 7];"));
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(page->dir_vcodes, (std::array<std::string, 4>{"up", "", "", ""}));
    const std::vector<MinePageButton> buttons = {
        {"inf", "Инфо", "", std::nullopt},
        {"look", "Смотреть", "v", std::nullopt}};
    EXPECT_EQ(page->buttons, buttons);
    // An absent `tunnels` gives an empty grid; one that is present but has the wrong shape fails
    // the page.
    EXPECT_TRUE(page->tunnels.empty());
    EXPECT_FALSE(page->hpmp);

    // Unreadable optional globals are dropped.
    const auto lenient = parser::parse_mine_page(page_with("var actions = [1,,,; var buttons = {};"));
    ASSERT_TRUE(lenient) << lenient.error().text();
    EXPECT_EQ(lenient->dir_vcodes, (std::array<std::string, 4>{}));
}

TEST(MineIdFromName, tests_the_stems_in_order)
{
    EXPECT_EQ(parser::mine_id_from_name("Провал Смерти"), 2);
    // This name holds both the word that gives 2 in the row above and the stem of mine 1. The
    // answer 1 shows which is tried first; swapping the tests would turn it into 2.
    EXPECT_EQ(parser::mine_id_from_name("Провал у Подгорного"), 1);
    EXPECT_EQ(parser::mine_id_from_name("Пыльный"), 3);
    // The stems are matched with their case, so a small first letter finds nothing.
    EXPECT_EQ(parser::mine_id_from_name("пыльный"), std::nullopt);
    EXPECT_EQ(parser::mine_id_from_name(""), std::nullopt);
}

TEST(MineButtonLink, builds_links_for_the_pressed_codes_and_encodes_the_vcode)
{
    struct Case
    {
        std::string id;
        std::string vcode;
        std::optional<std::string> link;
    };

    // A link needs a known id, in its exact case, and a vcode that is not empty. The vcode
    // "7&go=dep" becomes 7%26go%3Ddep; left as it is, it would add a second `go` to the query.
    const std::vector<Case> cases = {
        {"inv", "77", "main.php?get_id=56&act=10&go=inv&vcode=77"},
        {"inf", "aZ9", "main.php?get_id=56&act=10&go=inf&vcode=aZ9"},
        {"up", "1", "main.php?get_id=56&act=10&go=up&vcode=1"},
        {"ret", "x", "main.php?get_id=56&act=10&go=ret&vcode=x"},
        {"dep", "x", "main.php?get_id=56&act=10&go=dep&vcode=x"},
        {"inv", "7&go=dep", "main.php?get_id=56&act=10&go=inv&vcode=7%26go%3Ddep"},
        {"inv", "", std::nullopt},
        {"look", "5", std::nullopt},
        {"digg", "5", std::nullopt},
        {"INV", "5", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parser::mine_button_link(c.id, c.vcode), c.link) << c.id << " " << c.vcode;
    }
}

TEST(ParseTunnels, reads_rows_of_cells_and_names_the_first_fault)
{
    // A cell is its variant followed by four flags: [3, 1, 0, 1, 0] is variant 3 with the first
    // and third open. An empty row is allowed, an empty cell is not.
    const auto grid = parser::parse_tunnels(nlohmann::json::parse("[[[3, 1, 0, 1, 0]], []]"));
    ASSERT_TRUE(grid) << grid.error();
    ASSERT_EQ(grid->size(), 2u);
    EXPECT_EQ((*grid)[0], (std::vector<TunnelCell>{{3, {true, false, true, false}}}));
    EXPECT_TRUE((*grid)[1].empty());

    // A variant over 16 bits is held at 65535. Of the flags, true, 1.0, 2 and "1" all count as
    // closed, since none is the integer 1. The sixth item, a real 1, lies past the four flags and
    // changes nothing. A cell with its variant alone has all four closed.
    const auto flags = parser::parse_tunnels(nlohmann::json::parse("[[[70000, true, 1.0, 2, \"1\", 1], [0]]]"));
    ASSERT_TRUE(flags) << flags.error();
    EXPECT_EQ((*flags)[0][0], (TunnelCell{65535, {false, false, false, false}}));
    EXPECT_EQ((*flags)[0][1], (TunnelCell{0, {}}));

    // These are the bare reasons. When the grid is read as part of a page, such faults come out as
    // "unexpected shape: tunnels".
    const std::vector<std::pair<std::string, std::string>> faults = {
        {"{}", "tunnels is not an array"},
        {"[1]", "tunnels row is not an array"},
        {"[[1]]", "tunnel cell is not an array"},
        {"[[[]]]", "tunnel cell variant"},
        {"[[[\"1\"]]]", "tunnel cell variant"},
        {"[[[-1]]]", "tunnel cell variant"},
        {"[[[1.5]]]", "tunnel cell variant"},
    };
    for (const auto& [text, error] : faults)
    {
        const auto read = parser::parse_tunnels(nlohmann::json::parse(text));
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), error) << text;
    }
}

TEST(MineDebugForms, print_as_records)
{
    EXPECT_EQ(parser::value(parser::MineCoord{3, 7}), "MineCoord { x: 3, y: 7 }");
    EXPECT_EQ(
        common::debug_text::value(std::optional<parser::MineCoord>(parser::MineCoord{3, 7})),
        "Some(MineCoord { x: 3, y: 7 })");
    EXPECT_EQ(common::debug_text::value(std::optional<parser::MineCoord>()), "None");
    EXPECT_EQ(
        parser::value(TunnelCell{12, {true, false, false, true}}),
        "TunnelCell { variant: 12, open: [true, false, false, true] }");
}

} // namespace

} // namespace mine_parser_test
