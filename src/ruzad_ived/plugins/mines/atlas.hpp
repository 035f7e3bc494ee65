#pragma once

// The built-in atlas of the mines: every level a 21 × 21 grid of cells, x
// from left to right, y from top to bottom. Read once from the embedded
// "map_mines.xml" and shared read-only by every thread. Also the lift table
// and lookups, the catalog, the cell key and amounts in tenths.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/plugins/mines/parser.hpp"

namespace ruzad_ived::plugins::mines::atlas
{

inline constexpr std::uint8_t MINE_GRID = 21;
inline constexpr std::size_t MINE_CELLS = std::size_t{MINE_GRID} * MINE_GRID;

// Exit bits of a cell.
inline constexpr std::uint8_t EXIT_UP = 1;
inline constexpr std::uint8_t EXIT_RIGHT = 2;
inline constexpr std::uint8_t EXIT_DOWN = 4;
inline constexpr std::uint8_t EXIT_LEFT = 8;

struct MineCell
{
    // The normalised picture key; "" for a cell the file does not give.
    std::string img{};
    bool elevator = false;
    bool walkable = false;
    std::uint8_t exits = 0;

    friend bool operator==(const MineCell&, const MineCell&) = default;
};

struct MineLevel
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
    std::string mine_name{};
    // Index y × 21 + x.
    std::array<MineCell, MINE_CELLS> cells{};

    friend bool operator==(const MineLevel&, const MineLevel&) = default;
};

// Levels in file order; lookups take the first match.
using MineAtlas = std::vector<MineLevel>;

// The direction codes of a step, as the game numbers its moves.
enum class MineDir : std::uint8_t
{
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
};

// The order in which searches try directions.
inline constexpr std::array<MineDir, 4> MINE_DIRS = {MineDir::Up, MineDir::Right, MineDir::Down, MineDir::Left};

struct LiftRow
{
    std::uint8_t mine_id;
    std::uint8_t level;
    std::uint8_t x;
    std::uint8_t y;
};

// The up-lift of every level (the lift to the level above). The down-lift is
// the level's other lift cell.
inline constexpr std::array<LiftRow, 12> LIFT_TABLE = {{
    {1, 1, 2, 10},
    {1, 2, 9, 5},
    {1, 3, 11, 7},
    {1, 4, 14, 4},
    {1, 5, 5, 18},
    {1, 6, 1, 14},
    {2, 1, 8, 17},
    {2, 2, 2, 4},
    {2, 3, 19, 1},
    {3, 1, 3, 16},
    {3, 2, 7, 4},
    {3, 3, 11, 13},
}};

using Xy = std::pair<std::uint8_t, std::uint8_t>;

// The embedded text (the file named by KELDMARK_MINES_XML at build time).
[[nodiscard]] std::string_view bundled_mines_xml() noexcept;

// The shared atlas, parsed from the embedded text at the first call from any
// thread. A text that does not parse is a defect of the build: the process
// stops with "bundled map_mines.xml must parse".
[[nodiscard]] const MineAtlas& mine_atlas();

// "br_1" → img "rb_1", exits 6, walkable; "tb_el" → an elevator; "na_" and ""
// are not walkable.
[[nodiscard]] MineCell cell_from_img(std::string_view img);

// The exit bits of a picture prefix ("t" 1, "r" 2, "b" 4, "l" 8).
[[nodiscard]] std::uint8_t img_exit_bits(std::string_view prefix) noexcept;

// Optional "+" and 1 to 3 digits up to 255, blanks around; 255 otherwise.
[[nodiscard]] std::uint8_t parse_atlas_u8(std::string_view raw) noexcept;

[[nodiscard]] const MineLevel* find_mine_level(const MineAtlas& atlas, std::uint8_t mine_id, std::uint8_t level);

[[nodiscard]] constexpr std::size_t cell_index(std::uint8_t x, std::uint8_t y) noexcept
{
    return std::size_t{y} * MINE_GRID + x;
}

// The neighbour one step away: inside the grid, both cells walkable, and an
// opening on either side.
[[nodiscard]] std::optional<Xy> mine_step(
    std::span<const MineCell, MINE_CELLS> cells,
    std::uint8_t x,
    std::uint8_t y,
    MineDir dir);

// The up-lift (`down` false) or the down-lift of a level.
[[nodiscard]] std::optional<Xy> lift_cell(const MineLevel& level, bool down);

// Where a ride from the level arrives: the lower level's up-lift going down,
// the upper level's down-lift going up.
[[nodiscard]] std::optional<Xy> arrival_lift(
    const MineAtlas& atlas,
    std::uint8_t mine_id,
    std::uint8_t level,
    bool down);

// The one lift cell whose surroundings match a 3 × 3 window; none when no
// lift or more than one does.
[[nodiscard]] std::optional<Xy> locate_on_lift(const MineLevel& level, const parser::TunnelGrid& window);

struct MineCatalogEntry
{
    std::uint8_t mine_id = 0;
    std::string mine_name{};
    // The highest level number.
    std::uint8_t levels = 0;

    friend bool operator==(const MineCatalogEntry&, const MineCatalogEntry&) = default;
};

[[nodiscard]] std::vector<MineCatalogEntry> mine_catalog(const MineAtlas& atlas);

// "mine:level:x:y" in decimal.
[[nodiscard]] std::string mine_tile_key(std::uint8_t mine_id, std::uint8_t level, std::uint8_t x, std::uint8_t y);

// An amount in tenths: "12.5" → 125, "3" → 30, "7.25" → 72; an unreadable
// whole part counts 0.
[[nodiscard]] std::uint64_t parse_tenths(std::string_view text);

} // namespace ruzad_ived::plugins::mines::atlas
