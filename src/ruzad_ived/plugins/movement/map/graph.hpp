#pragma once

// Tile codes of the world map, and the tile cache file "tiles.bin".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// The tiles as the file lists them. Immutable once read; shared read-only.
struct TileGraph
{
    std::vector<Tile> tiles;
};

// Why an image cannot be read; `text()` is the shown form.
struct TileLoadError
{
    std::string decode;

    [[nodiscard]] std::string text() const
    {
        return "corrupt tile binary: " + decode;
    }
};

// Reads a "tiles.bin" image: "KDTM", version 3, a 64-bit tile count, then the
// tile records. Counts in the image never size an allocation beyond a cap.
[[nodiscard]] std::expected<TileGraph, TileLoadError> read_tiles_bin(std::span<const std::byte> image);

// The image of a tile list, sized exactly before it is written.
[[nodiscard]] std::vector<std::byte> encode_tiles_bin(const std::vector<Tile>& tiles);

// How many tiles are walkable.
[[nodiscard]] std::size_t active_tile_count(const TileGraph& graph);

} // namespace ruzad_ived::plugins::movement::map::graph
