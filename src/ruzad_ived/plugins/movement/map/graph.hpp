#pragma once

// The world map's tile graph: tile codes, the validated grid of 180 x 114
// tiles with its two indexes, and the tile cache file "tiles.bin".
//
// Thread: any; pure. A built graph never changes and is shared read-only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ruzad_ived::plugins::movement::map::graph
{

// A user's or a page's tile code in its canonical form "X-Y": split at the
// first hyphen, each side trimmed and plain digits for 1 to 65535, written
// back without blanks or leading zeros. Not checked against the map.
[[nodiscard]] std::optional<std::string> parse_tile_code(std::string_view text);

struct Bot
{
    std::string name{};
    std::uint16_t min_level = 0;
    std::uint16_t max_level = 0;

    bool operator==(const Bot&) const = default;
};

// One tile of the world map, fields in the file's order.
struct Tile
{
    std::string id{};
    std::uint8_t area = 0;
    std::uint16_t number = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t image_x = 0;
    std::uint16_t image_y = 0;
    bool active = false; // walkable
    std::uint16_t cost = 0;
    bool has_water = false;
    bool has_fish = false;
    std::string label{};
    std::string title{};
    std::string herb_group{};
    std::vector<Bot> bots{};

    bool operator==(const Tile&) const = default;
};

inline constexpr std::uint16_t GRID_WIDTH = 180;
inline constexpr std::uint16_t GRID_HEIGHT = 114;
inline constexpr std::size_t GRID_TILE_COUNT = std::size_t{GRID_WIDTH} * GRID_HEIGHT;
// The grid inside a border one position wide, for searches that step to a
// neighbour without testing the grid's edges.
inline constexpr std::size_t FRAMED_WIDTH = std::size_t{GRID_WIDTH} + 2;
inline constexpr std::size_t FRAMED_TILE_COUNT = FRAMED_WIDTH * (std::size_t{GRID_HEIGHT} + 2);
inline constexpr std::uint16_t IMAGE_X_OFFSET = 922;
inline constexpr std::uint16_t IMAGE_Y_OFFSET = 954;

// The place of the grid position (x, y) in the framed grid.
[[nodiscard]] constexpr std::size_t framed_position_of(std::size_t x, std::size_t y) noexcept
{
    return (y + 1) * FRAMED_WIDTH + x + 1;
}

// The area (1 to 36) of the grid position (x, y), both inside the grid.
[[nodiscard]] std::uint8_t area_of(std::uint16_t x, std::uint16_t y);

// An inactive tile at (x, y) inside the grid, with its area, number, code and
// image coordinate: what the map gives a position without a cell.
[[nodiscard]] Tile blank_tile(std::uint16_t x, std::uint16_t y);

// The validated map: `tiles` in grid order (x + 180 * y), every position once,
// ids unique. Made only by build_tile_graph.
struct TileGraph
{
    std::vector<Tile> tiles;
    std::unordered_map<std::string, std::size_t> by_id;
    // Key: image_x << 16 | image_y.
    std::unordered_map<std::uint32_t, std::size_t> by_image;
    // 1 where the tile is active, at framed_position_of its coordinate; the
    // border is 0. FRAMED_TILE_COUNT bytes, so a search over it reads 21 KB
    // rather than every Tile it passes.
    std::vector<std::uint8_t> framed_active;
    // The smallest step cost of an active tile (0 counted as 1), 1 without
    // one: the weighted path search's heuristic factor.
    std::uint16_t min_step_cost = 1;
};

// Why a tile list is not a valid graph; `text()` is the shown form.
struct TileGraphError
{
    enum class Kind
    {
        WrongTileCount,
        CoordOutOfRange,
        DuplicateCoord,
        DuplicateId,
        InconsistentImageCoord,
        IncompleteGrid,
    };

    Kind kind = Kind::IncompleteGrid;
    std::size_t got = 0;      // WrongTileCount
    std::size_t expected = 0; // WrongTileCount
    std::uint16_t x = 0;      // the coordinate kinds
    std::uint16_t y = 0;
    std::string id{}; // DuplicateId

    [[nodiscard]] std::string text() const;

    bool operator==(const TileGraphError&) const = default;
};

// Why an image cannot be turned into a graph; `text()` is the shown form.
struct TileLoadError
{
    enum class Kind
    {
        Decode,
        Graph,
    };

    Kind kind = Kind::Decode;
    std::string decode{};   // Decode
    TileGraphError graph{}; // Graph

    [[nodiscard]] std::string text() const;
};

// The graph of a tile list in any order; the first failing tile decides.
[[nodiscard]] std::expected<TileGraph, TileGraphError> build_tile_graph(std::vector<Tile> tiles);

// Reads a "tiles.bin" image: "KDTM", version 3, a 64-bit tile count, then the
// tile records, and builds the graph. Counts in the image never size an
// allocation beyond a cap.
[[nodiscard]] std::expected<TileGraph, TileLoadError> read_tiles_bin(std::span<const std::byte> image);

// The image of a tile list, sized exactly before it is written.
[[nodiscard]] std::vector<std::byte> encode_tiles_bin(const std::vector<Tile>& tiles);

// How many tiles are walkable.
[[nodiscard]] std::size_t active_tile_count(const TileGraph& graph);

// The tile with exactly this id (no trimming; see parse_tile_code), or none.
// The pointer lives as long as the graph.
[[nodiscard]] const Tile* tile_graph_index_of(const TileGraph& graph, std::string_view id);

// The tile at an image coordinate (x + 922, y + 954), or none.
[[nodiscard]] const Tile* tile_at_coord(const TileGraph& graph, std::uint16_t image_x, std::uint16_t image_y);

// The summary the front end's tile index shows of one tile.
struct TileIndexEntry
{
    std::string id;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::string label;
    std::string title;
    // "city", "teleport" or "active".
    std::string_view kind;
    bool has_water = false;
    std::string herb_group;
    std::vector<Bot> bots;
};

[[nodiscard]] TileIndexEntry tile_index_entry(const Tile& tile);

} // namespace ruzad_ived::plugins::movement::map::graph
