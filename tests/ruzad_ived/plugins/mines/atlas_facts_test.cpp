// The facts the client relies on of the embedded map_mines.xml, whichever
// file the build embeds (the stand-in or the game's own). Each failure names
// the level and the fact.

#include <array>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ruzad_ived/plugins/mines/ascii_level.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"
#include "ruzad_ived/plugins/mines/xml.hpp"

namespace atlas_facts_test
{

namespace
{

namespace atlas = ruzad_ived::plugins::mines::atlas;
namespace path = ruzad_ived::plugins::mines::path;
namespace xml = ruzad_ived::plugins::mines::xml;
using atlas::MineLevel;
using atlas::Xy;

// One expected level, compared by position with the level at the same index of the parsed atlas.
// The name views string literals, which live for the whole run.
struct LevelRow
{
    std::uint8_t mine_id;
    std::uint8_t level;
    std::string_view name;
};

// The order of the file, not of depth: mine 1 runs 1, 6, 5, 4, 3, 2. The comparison is by index,
// so a level that is inserted or left out also shifts the rows after it and makes them fail.
constexpr std::array<LevelRow, 12> FILE_ORDER = {{
    {1, 1, "Подгорный"},
    {1, 6, "Подгорный"},
    {1, 5, "Подгорный"},
    {1, 4, "Подгорный"},
    {1, 3, "Подгорный"},
    {1, 2, "Подгорный"},
    {2, 1, "Провал"},
    {2, 3, "Провал"},
    {2, 2, "Провал"},
    {3, 1, "Пыльный"},
    {3, 2, "Пыльный"},
    {3, 3, "Пыльный"},
}};

// Keys as they read after cell_from_img has put the openings in the order t, r, b, l: a file's
// "br_el" is looked up as "rb_el". A lift with another set of openings counts as a failure.
const std::set<std::string> LIFT_PICTURES = {"b_el", "bl_el", "l_el", "r_el", "rb_el", "t_el", "tb_el", "tr_el"};

// Prefix that names the level in a failure. Its wording is relied on below: the one-sided check
// looks for "mine 3 level 3:" and the moved-lift test for "mine 1 level 4:".
std::string where(const MineLevel& level)
{
    return fmt::format("mine {} level {}", level.mine_id, level.level);
}

// A missing cell prints as "none", the word the moved-lift test searches for.
std::string xy(const std::optional<Xy>& cell)
{
    return cell ? fmt::format("({}, {})", cell->first, cell->second) : "none";
}

// Accepts opening letters, an underscore and one digit from 1 to 4, with nothing after it. "rb_1"
// has its mark at 2 and size 4, so it passes; "tr_" is one character short and "_2" has no
// letters. Order and repetition of the letters are not checked.
bool is_exit_picture(const std::string& img)
{
    const auto mark = img.find('_');
    // The order matters: a missing underscore is ruled out before the arithmetic on mark, and the
    // size is settled before img[mark + 1] is read.
    if (mark == std::string::npos || mark == 0 || img.size() != mark + 2 || img[mark + 1] < '1' || img[mark + 1] > '4')
    {
        return false;
    }
    return img.substr(0, mark).find_first_not_of("trbl") == std::string::npos;
}

void check_cells(const MineLevel& level, std::vector<std::string>& failures)
{
    int lifts = 0;
    for (std::uint8_t y = 0; y < atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
        {
            const auto& cell = level.cells[atlas::cell_index(x, y)];
            // An empty picture means the file gave nothing for this position. Skipping the rest
            // keeps a gap from being reported a second time as an unknown picture.
            if (cell.img.empty())
            {
                failures.push_back(fmt::format("{}: cell ({}, {}) is not given", where(level), x, y));
                continue;
            }
            lifts += cell.elevator ? 1 : 0;
            // The elevator flag picks the rule, so an ordinary picture on a lift cell fails just
            // as a lift picture on an ordinary cell does.
            const bool known = cell.elevator ? LIFT_PICTURES.contains(cell.img) : is_exit_picture(cell.img);
            if (!known)
            {
                failures.push_back(fmt::format("{}: cell ({}, {}) has the picture {}", where(level), x, y, cell.img));
            }
        }
    }
    // The down-lift is found as the lift that is not the table's up-lift, so it is unambiguous
    // only when the level has exactly two.
    if (lifts != 2)
    {
        failures.push_back(fmt::format("{}: {} lift cells, expected 2", where(level), lifts));
    }
}

// Openings that the neighbour (or the grid's edge) does not return.
std::vector<std::string> one_sided_openings(const MineLevel& level)
{
    std::vector<std::string> found;
    for (std::uint8_t y = 0; y < atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < atlas::MINE_GRID; ++x)
        {
            const auto exits = level.cells[atlas::cell_index(x, y)].exits;
            // Each row holds the cell's own opening, the step through it and the opening the
            // neighbour must have in return. y grows downwards, so up is -1.
            const std::array<std::tuple<std::uint8_t, int, int, std::uint8_t>, 4> sides = {{
                {atlas::EXIT_UP, 0, -1, atlas::EXIT_DOWN},
                {atlas::EXIT_RIGHT, 1, 0, atlas::EXIT_LEFT},
                {atlas::EXIT_DOWN, 0, 1, atlas::EXIT_UP},
                {atlas::EXIT_LEFT, -1, 0, atlas::EXIT_RIGHT},
            }};
            for (const auto& [own, dx, dy, back] : sides)
            {
                if ((exits & own) == 0)
                {
                    continue;
                }
                // Signed on purpose: from x = 0 a step left gives -1, which the bounds test can
                // reject and the message can show, where a byte would wrap to 255.
                const int nx = x + dx;
                const int ny = y + dy;
                // The bounds come first, so cell_index is reached only with a position on the
                // grid. An opening over the edge therefore counts as not returned.
                const bool returned = nx >= 0 && ny >= 0 && nx < atlas::MINE_GRID && ny < atlas::MINE_GRID &&
                                      (level.cells[atlas::cell_index(nx, ny)].exits & back) != 0;
                if (!returned)
                {
                    found.push_back(fmt::format("{}: ({}, {}) opens towards ({}, {})", where(level), x, y, nx, ny));
                }
            }
        }
    }
    return found;
}

// Gathers the failures instead of stopping at the first, and returns an empty list when every fact
// holds. Working on a given atlas and not on the bundled one lets a test pass in an altered copy.
std::vector<std::string> atlas_fact_failures(const atlas::MineAtlas& mines)
{
    std::vector<std::string> failures;
    if (mines.size() != FILE_ORDER.size())
    {
        failures.push_back(fmt::format("the file has {} levels, expected {}", mines.size(), FILE_ORDER.size()));
    }
    // A wrong count has been reported above; the levels both lists have are still compared, and
    // the shorter length keeps both indexes in range.
    for (std::size_t i = 0; i < std::min(mines.size(), FILE_ORDER.size()); ++i)
    {
        const auto& level = mines[i];
        const auto& row = FILE_ORDER[i];
        if (level.mine_id != row.mine_id || level.level != row.level || level.mine_name != row.name)
        {
            failures.push_back(fmt::format(
                "level {} of the file is {} \"{}\", expected mine {} level {} \"{}\"",
                i + 1,
                where(level),
                level.mine_name,
                row.mine_id,
                row.level,
                row.name));
        }
    }
    // Collected over the whole atlas, because the expectation is one such opening in all levels
    // together, not one per level.
    std::vector<std::string> one_sided;
    for (const auto& level : mines)
    {
        check_cells(level, failures);
        bool in_table = false;
        for (const auto& row : atlas::LIFT_TABLE)
        {
            if (row.mine_id == level.mine_id && row.level == level.level)
            {
                in_table = true;
                // false asks for the up-lift. lift_cell gives nothing when the table's cell is not
                // an elevator, and an empty optional differs from any cell, so that case fails as
                // "none".
                const auto up = atlas::lift_cell(level, false);
                if (up != Xy{row.x, row.y})
                {
                    failures.push_back(
                        fmt::format("{}: up-lift is {}, expected ({}, {})", where(level), xy(up), row.x, row.y));
                }
            }
        }
        if (!in_table)
        {
            failures.push_back(fmt::format("{}: no row in the lift table", where(level)));
        }
        const auto more = one_sided_openings(level);
        one_sided.insert(one_sided.end(), more.begin(), more.end());
    }
    // The lift table gives up-lifts; down-lifts follow from the cells of the map, so some are
    // pinned here by position.
    const std::array<std::tuple<std::uint8_t, std::uint8_t, Xy>, 3> down_lifts = {{
        {1, 1, {3, 3}},
        {1, 2, {1, 20}},
        {1, 5, {19, 12}},
    }};
    for (const auto& [mine_id, number, cell] : down_lifts)
    {
        // A level that is absent is passed over here, since the count or the order check has
        // already reported it.
        if (const auto* level = atlas::find_mine_level(mines, mine_id, number))
        {
            const auto down = atlas::lift_cell(*level, true);
            if (down != cell)
            {
                failures.push_back(fmt::format(
                    "{}: down-lift is {}, expected ({}, {})",
                    where(*level),
                    xy(down),
                    cell.first,
                    cell.second));
            }
        }
    }
    // The size is tested first, so one_sided[0] exists when it is read. Both a new one-sided
    // opening and the loss of the known one fail.
    if (one_sided.size() != 1 || !one_sided[0].starts_with("mine 3 level 3:"))
    {
        failures.push_back(fmt::format(
            "expected one opening not returned, on mine 3 level 3; found {}: {}",
            one_sided.size(),
            fmt::join(one_sided, "; ")));
    }

    // The lifts of the journey from level 1 to level 3 of mine 1 are found
    // again from what the game shows on them.
    for (const auto& [number, cell] : std::array<std::pair<std::uint8_t, Xy>, 2>{{{2, {9, 5}}, {3, {11, 7}}}})
    {
        if (const auto* level = atlas::find_mine_level(mines, 1, number))
        {
            // A window that fits both lifts gives none, so getting the same cell back also shows
            // that the level's two lifts can be told apart.
            const auto seen = atlas::locate_on_lift(*level, mine_test::window_at(*level, cell.first, cell.second));
            if (seen != cell)
            {
                failures.push_back(fmt::format(
                    "{}: the window of the lift ({}, {}) is located at {}",
                    where(*level),
                    cell.first,
                    cell.second,
                    xy(seen)));
            }
        }
    }
    return failures;
}

// A parse failure is recorded but does not end the test, so callers get an empty atlas and have to
// allow for it.
atlas::MineAtlas bundled()
{
    auto parsed = xml::parse_mine_atlas(atlas::bundled_mines_xml());
    EXPECT_TRUE(parsed) << "bundled map_mines.xml must parse: " << (parsed ? "" : xml::value(parsed.error()));
    return parsed ? std::move(*parsed) : atlas::MineAtlas{};
}

TEST(BundledMinesXml, holds_every_fact_the_client_relies_on)
{
    const auto mines = bundled();
    // Stops here after a failed parse, which bundled() has already reported, instead of listing
    // missing facts as well.
    ASSERT_FALSE(mines.empty());
    const auto failures = atlas_fact_failures(mines);
    EXPECT_TRUE(failures.empty()) << fmt::format("{}", fmt::join(failures, "\n"));
}

// Tests the checker itself: a fact broken on purpose has to be reported with the level's name.
TEST(BundledMinesXml, a_copy_with_one_lift_moved_fails_naming_the_level)
{
    auto mines = bundled();
    // The lookup returns a pointer to const, but mines is a local that is not const, so writing
    // through the pointer is well defined and changes the atlas checked below.
    auto* level = const_cast<MineLevel*>(atlas::find_mine_level(mines, 1, 4));
    ASSERT_NE(level, nullptr);
    auto& lift = level->cells[atlas::cell_index(14, 4)];
    auto& beside = level->cells[atlas::cell_index(14, 5)];
    // Swapping whole cells keeps the level's lift count, yet leaves no elevator at (14, 4), where
    // the table expects one. Other facts may break with it, so the text is searched for one
    // message instead of compared whole.
    std::swap(lift, beside);
    const auto failures = atlas_fact_failures(mines);
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(
        fmt::format("{}", fmt::join(failures, "\n")).find("mine 1 level 4: up-lift is none, expected (14, 4)"),
        std::string::npos)
        << fmt::format("{}", fmt::join(failures, "\n"));
}

TEST(BundledMinesXml, is_labelled_a_stand_in_when_it_is_the_stand_in)
{
    const auto text = atlas::bundled_mines_xml();
    const auto comment = text.find("<!--");
    ASSERT_NE(comment, std::string_view::npos);
    if (text.find("make_map_mines.py") != std::string_view::npos)
    {
        // 15 is the length of the expected label, trailing blank included. A file that does not
        // name the script needs only to contain some comment.
        EXPECT_EQ(text.substr(comment, 15), "<!-- STAND-IN, ");
    }
}

TEST(BundledMinesXml, plans_the_journey_from_level_1_to_level_3_of_mine_1)
{
    const auto mines = bundled();
    const path::MinePlace start{.x = 2, .y = 10, .mine_id = 1, .level = 1};
    const path::MinePlace goal{.x = 10, .y = 10, .mine_id = 1, .level = 3};
    const auto legs = path::plan_mine_route(mines, start, goal);
    ASSERT_TRUE(legs) << legs.error();
    ASSERT_EQ(legs->size(), 3u);
    // std::tie makes a tuple of references, so the three names refer to the legs inside the vector
    // without copying them.
    const auto& [first, second, third] = std::tie((*legs)[0], (*legs)[1], (*legs)[2]);
    EXPECT_EQ(first.level, 1);
    EXPECT_EQ(first.end, path::MineLegEnd::DownLift);
    EXPECT_EQ(std::pair(first.from_x, first.from_y), (std::pair<std::uint8_t, std::uint8_t>{2, 10}));
    ASSERT_FALSE(first.steps.empty());
    EXPECT_EQ(first.steps.back(), (path::MineCoord{3, 3}));
    EXPECT_EQ(second.level, 2);
    EXPECT_EQ(second.end, path::MineLegEnd::DownLift);
    // Riding down from (3, 3) on level 1 arrives at the up-lift of level 2, so the second leg
    // starts there and not at a cell given by the caller.
    EXPECT_EQ(std::pair(second.from_x, second.from_y), (std::pair<std::uint8_t, std::uint8_t>{9, 5}));
    EXPECT_EQ(second.steps.back(), (path::MineCoord{1, 20}));
    EXPECT_EQ(third.level, 3);
    EXPECT_EQ(third.end, path::MineLegEnd::Goal);
    EXPECT_EQ(std::pair(third.from_x, third.from_y), (std::pair<std::uint8_t, std::uint8_t>{11, 7}));
    EXPECT_EQ(third.steps.back(), (path::MineCoord{10, 10}));
}

} // namespace

} // namespace atlas_facts_test
