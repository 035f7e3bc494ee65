/*
 * Answers geometric questions about the mine levels: which neighbour can be entered, where the
 * lifts are, where a ride ends and which lift a 3 × 3 view shows. Picture names become cells with
 * exit bits, and the lookups then work on those bits and on the elevator flag, with LIFT_TABLE
 * telling a level's up-lift from its other lift. The parsed atlas is built once by mine_atlas and
 * handed out by reference; the other functions keep no state. Small parsers for numbers and
 * amounts fall back to a fixed value instead of reporting an error.
 */
#include "ruzad_ived/plugins/mines/atlas.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/mines/xml.hpp"

namespace ruzad_ived::plugins::mines::atlas
{

namespace
{

namespace text = page::text;

// One step's offset, with the exit bit it needs in the cell being left (own) or in the cell being
// entered (opposite).
struct DirStep
{
    int dx;
    int dy;
    std::uint8_t own;
    std::uint8_t opposite;
};

// y grows downwards, so Up is -1. A value outside the enum gets zero masks, which makes mine_step
// find no opening.
constexpr DirStep dir_step(MineDir dir) noexcept
{
    switch (dir)
    {
        case MineDir::Up:
            return {0, -1, EXIT_UP, EXIT_DOWN};
        case MineDir::Down:
            return {0, 1, EXIT_DOWN, EXIT_UP};
        case MineDir::Left:
            return {-1, 0, EXIT_LEFT, EXIT_RIGHT};
        case MineDir::Right:
            return {1, 0, EXIT_RIGHT, EXIT_LEFT};
    }
    return {0, 0, 0, 0};
}

const LiftRow* lift_row(std::uint8_t mine_id, std::uint8_t level)
{
    for (const auto& row : LIFT_TABLE)
    {
        if (row.mine_id == mine_id && row.level == level)
        {
            return &row;
        }
    }
    return nullptr;
}

// The flags come as up, right, down, left, which is the order of the exit bits and not that of
// MineDir.
std::uint8_t open_bits(const std::array<bool, 4>& open) noexcept
{
    return static_cast<std::uint8_t>(
        (open[0] ? EXIT_UP : 0) | (open[1] ? EXIT_RIGHT : 0) | (open[2] ? EXIT_DOWN : 0) | (open[3] ? EXIT_LEFT : 0));
}

bool window_cell_matches(const parser::TunnelCell& seen, const MineCell& cell) noexcept
{
    if (open_bits(seen.open) != cell.exits)
    {
        return false;
    }
    // Variant 0 leaves the lift question open, so matching exits are enough. Otherwise variants 10
    // and 11 must meet an elevator cell, and other variants a cell without one.
    if (seen.variant == 0)
    {
        return true;
    }
    const bool lift = seen.variant == 10 || seen.variant == 11;
    return lift == cell.elevator;
}

} // namespace

std::uint8_t img_exit_bits(std::string_view prefix) noexcept
{
    std::uint8_t bits = 0;
    for (const char c : prefix)
    {
        // Unknown letters add nothing and a repeated letter sets the same bit again, so "tt" gives
        // 1.
        switch (c)
        {
            case 't':
                bits |= EXIT_UP;
                break;
            case 'r':
                bits |= EXIT_RIGHT;
                break;
            case 'b':
                bits |= EXIT_DOWN;
                break;
            case 'l':
                bits |= EXIT_LEFT;
                break;
            default:
                break;
        }
    }
    return bits;
}

MineCell cell_from_img(std::string_view img)
{
    // Without a "_" the whole text is the prefix and the suffix is empty.
    const auto mark = img.find('_');
    const std::string_view prefix = img.substr(0, mark);
    const std::string_view suffix = mark == std::string_view::npos ? std::string_view() : img.substr(mark + 1);
    MineCell cell{.elevator = suffix == "el", .exits = img_exit_bits(prefix)};
    // Returns before walkable is set and keeps the key as given.
    if (img.empty() || img == "na_")
    {
        cell.img = std::string(img);
        return cell;
    }
    // Rewrites the letters in the fixed order t, r, b, l, so "br_1" and "rb_1" end up with the
    // same key. The suffix is kept as it stands, and a text without "_" gains one: "tb" becomes
    // "tb_".
    for (const auto& [bit, letter] : {std::pair{EXIT_UP, 't'}, {EXIT_RIGHT, 'r'}, {EXIT_DOWN, 'b'}, {EXIT_LEFT, 'l'}})
    {
        if (cell.exits & bit)
        {
            cell.img.push_back(letter);
        }
    }
    cell.img.push_back('_');
    cell.img += suffix;
    cell.walkable = true;
    return cell;
}

std::uint8_t parse_atlas_u8(std::string_view raw) noexcept
{
    // Text that sanitising would change is refused before any digit is read.
    if (common::utf8::sanitize(raw) != raw)
    {
        return 255;
    }
    std::string_view digits = text::trim(raw);
    if (digits.starts_with('+'))
    {
        digits.remove_prefix(1);
    }
    // Leading zeros do not make a value too long.
    while (digits.size() > 1 && digits.front() == '0')
    {
        digits.remove_prefix(1);
    }
    // 255 is both a readable value and the answer for unreadable text; callers cannot tell the two
    // apart.
    return static_cast<std::uint8_t>(text::parse_decimal(digits, 255).value_or(255));
}

const MineLevel* find_mine_level(const MineAtlas& atlas, std::uint8_t mine_id, std::uint8_t level)
{
    const auto found = std::find_if(atlas.begin(), atlas.end(), [&](const MineLevel& candidate) {
        return candidate.mine_id == mine_id && candidate.level == level;
    });
    // Points into the atlas, so the result is good only while that vector is left unchanged.
    return found == atlas.end() ? nullptr : &*found;
}

std::optional<Xy> mine_step(std::span<const MineCell, MINE_CELLS> cells, std::uint8_t x, std::uint8_t y, MineDir dir)
{
    const auto step = dir_step(dir);
    // Computed as int so that a step left from x 0 gives -1 and is caught below instead of
    // wrapping to 255.
    const int nx = int{x} + step.dx;
    const int ny = int{y} + step.dy;
    if (x >= MINE_GRID || y >= MINE_GRID || nx < 0 || ny < 0 || nx >= MINE_GRID || ny >= MINE_GRID)
    {
        return std::nullopt;
    }
    const auto& from = cells[cell_index(x, y)];
    const auto& to = cells[cell_index(static_cast<std::uint8_t>(nx), static_cast<std::uint8_t>(ny))];
    // One opening is enough: a step right passes when the left cell has EXIT_RIGHT or the right
    // cell has EXIT_LEFT.
    if (!from.walkable || !to.walkable || ((from.exits & step.own) == 0 && (to.exits & step.opposite) == 0))
    {
        return std::nullopt;
    }
    return Xy{static_cast<std::uint8_t>(nx), static_cast<std::uint8_t>(ny)};
}

std::optional<Xy> lift_cell(const MineLevel& level, bool down)
{
    // The table's row counts only if the level itself marks that cell as an elevator. This holds
    // for the down-lift too, since it is found by being different from the up-lift.
    const auto* row = lift_row(level.mine_id, level.level);
    if (row == nullptr || row->x >= MINE_GRID || row->y >= MINE_GRID ||
        !level.cells[cell_index(row->x, row->y)].elevator)
    {
        return std::nullopt;
    }
    if (!down)
    {
        return Xy{row->x, row->y};
    }
    for (std::uint8_t y = 0; y < MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < MINE_GRID; ++x)
        {
            // Takes the first other elevator in row order; a level with a single lift has no
            // down-lift.
            if (level.cells[cell_index(x, y)].elevator && (x != row->x || y != row->y))
            {
                return Xy{x, y};
            }
        }
    }
    return std::nullopt;
}

std::optional<Xy> arrival_lift(const MineAtlas& atlas, std::uint8_t mine_id, std::uint8_t level, bool down)
{
    // Level 1 has nothing above it, and 255 + 1 would wrap to level 0.
    if (atlas.empty() || (!down && level <= 1) || (down && level == 255))
    {
        return std::nullopt;
    }
    const auto next = static_cast<std::uint8_t>(down ? level + 1 : level - 1);
    const auto* found = find_mine_level(atlas, mine_id, next);
    if (found == nullptr)
    {
        return std::nullopt;
    }
    // A ride down ends on the lift that leads up, hence the negation: from level 2 down, this is
    // the up-lift of level 3.
    return lift_cell(*found, !down);
}

std::optional<Xy> locate_on_lift(const MineLevel& level, const parser::TunnelGrid& window)
{
    // The loops below index rows and columns 0 to 2 directly, so any other shape is turned away
    // first.
    if (window.size() != 3 ||
        std::any_of(window.begin(), window.end(), [](const auto& row) { return row.size() != 3; }))
    {
        return std::nullopt;
    }
    std::optional<Xy> found;
    for (std::uint8_t cy = 0; cy < MINE_GRID; ++cy)
    {
        for (std::uint8_t cx = 0; cx < MINE_GRID; ++cx)
        {
            if (!level.cells[cell_index(cx, cy)].elevator)
            {
                continue;
            }
            bool matches = true;
            for (int r = 0; r < 3 && matches; ++r)
            {
                for (int c = 0; c < 3 && matches; ++c)
                {
                    // The window's middle, row 1 and column 1, lies on the candidate lift; row 0
                    // and column 0 is its upper left neighbour.
                    const int ax = cx + c - 1;
                    const int ay = cy + r - 1;
                    // Window cells beyond the grid are not compared, so a lift on the edge is
                    // judged by fewer cells.
                    if (ax < 0 || ay < 0 || ax >= MINE_GRID || ay >= MINE_GRID)
                    {
                        continue;
                    }
                    matches = window_cell_matches(
                        window[r][c],
                        level.cells[cell_index(static_cast<std::uint8_t>(ax), static_cast<std::uint8_t>(ay))]);
                }
            }
            if (!matches)
            {
                continue;
            }
            // A second match makes the position ambiguous, so the search gives up at once.
            if (found)
            {
                return std::nullopt;
            }
            found = Xy{cx, cy};
        }
    }
    return found;
}

std::vector<MineCatalogEntry> mine_catalog(const MineAtlas& atlas)
{
    std::vector<MineCatalogEntry> entries;
    for (const auto& level : atlas)
    {
        const auto known = std::find_if(entries.begin(), entries.end(), [&](const MineCatalogEntry& entry) {
            return entry.mine_id == level.mine_id;
        });
        if (known == entries.end())
        {
            // The name comes from the mine's first level in atlas order; later levels only raise
            // the highest number.
            entries.push_back({.mine_id = level.mine_id, .mine_name = level.mine_name, .levels = level.level});
        }
        else
        {
            known->levels = std::max(known->levels, level.level);
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const MineCatalogEntry& a, const MineCatalogEntry& b) {
        return a.mine_id < b.mine_id;
    });
    return entries;
}

std::string mine_tile_key(std::uint8_t mine_id, std::uint8_t level, std::uint8_t x, std::uint8_t y)
{
    return fmt::format("{}:{}:{}:{}", mine_id, level, x, y);
}

std::uint64_t parse_tenths(std::string_view amount)
{
    const std::string_view trimmed = text::trim(amount);
    const auto dot = trimmed.find('.');
    // With no dot, find gives npos and substr takes the whole text.
    std::string_view whole = text::trim(trimmed.substr(0, dot));
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text::trim(trimmed.substr(dot + 1));
    if (whole.starts_with('+'))
    {
        whole.remove_prefix(1);
    }
    while (whole.size() > 1 && whole.front() == '0')
    {
        whole.remove_prefix(1);
    }
    const std::uint64_t integer = text::parse_decimal(whole, std::numeric_limits<std::uint64_t>::max()).value_or(0);
    // Only the first digit after the dot counts and the rest is cut, not rounded: "7.25" gives 7 ×
    // 10 + 2 = 72. A fraction that starts with anything else adds 0.
    const std::uint64_t tenth = !fraction.empty() && fraction.front() >= '0' && fraction.front() <= '9'
                                    ? static_cast<std::uint64_t>(fraction.front() - '0')
                                    : 0;
    // Saturates rather than wrapping for a whole part near the 64-bit limit.
    if (integer > (std::numeric_limits<std::uint64_t>::max() - tenth) / 10)
    {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return integer * 10 + tenth;
}

const MineAtlas& mine_atlas()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for it.
    static const MineAtlas atlas = [] {
        auto parsed = xml::parse_mine_atlas(bundled_mines_xml());
        if (!parsed)
        {
            std::fprintf(stderr, "bundled map_mines.xml must parse: %s\n", xml::value(parsed.error()).c_str());
            std::abort();
        }
        return std::move(*parsed);
    }();
    return atlas;
}

} // namespace ruzad_ived::plugins::mines::atlas
