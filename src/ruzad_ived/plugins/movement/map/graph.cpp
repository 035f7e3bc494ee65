/*
 * Turns tile lists and tiles.bin images into a checked, indexed map grid, and writes tile lists
 * back as images. Reading runs in one direction: read_tiles_bin checks the header, decodes records
 * through a single ImageReader cursor and hands the tiles to build_tile_graph, which orders them,
 * indexes them and derives the search data. The first failure ends the work and is returned as a
 * value. read_tile, read_bot and encode_tiles_bin spell out the same field order separately, so a
 * change to the record layout must be made in all of them together with VERSION.
 */
#include "ruzad_ived/plugins/movement/map/graph.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::movement::map::graph
{

namespace
{

std::optional<std::uint64_t> tile_number(std::string_view part)
{
    // An empty optional does not equal 0, so a failed parse passes through as none and a parsed 0
    // becomes none as well. What remains is 1 to 65535.
    const auto n = page::text::parse_decimal(page::text::trim(part), UINT16_MAX);
    return n == 0 ? std::nullopt : n;
}

} // namespace

namespace
{

// The grid of 180 by 114 positions divides evenly into 6 by 6 areas of this size, which is why the
// layout table needs no partial rows or columns.
constexpr std::uint16_t AREA_WIDTH = 30;
constexpr std::uint16_t AREA_HEIGHT = 19;

// Areas by band row (y / 19), then band column (x / 30).
constexpr std::uint8_t AREA_LAYOUT[6][6] = {
    {17, 1, 2, 3, 13, 31},
    {18, 4, 5, 6, 14, 32},
    {19, 7, 8, 9, 15, 33},
    {20, 10, 11, 12, 16, 34},
    {21, 23, 25, 27, 29, 35},
    {22, 24, 26, 28, 30, 36},
};

} // namespace

std::uint8_t area_of(std::uint16_t x, std::uint16_t y)
{
    // There is no bounds check: x must be below 180 and y below 114, or the table is read outside
    // its ends. For (65, 40) the row is 40 / 19 = 2 and the column 65 / 30 = 2, which gives area
    // 8.
    return AREA_LAYOUT[y / AREA_HEIGHT][x / AREA_WIDTH];
}

Tile blank_tile(std::uint16_t x, std::uint16_t y)
{
    Tile tile;
    tile.area = area_of(x, y);
    // Numbers run row by row inside the area, from 1 to 570. For (65, 40) the row is 40 % 19 = 2
    // and the column 65 % 30 = 5, so the number is 2 * 30 + 5 + 1 = 66 and the id "8-66".
    tile.number = static_cast<std::uint16_t>((y % AREA_HEIGHT) * AREA_WIDTH + (x % AREA_WIDTH) + 1);
    tile.id = fmt::format("{}-{}", tile.area, tile.number);
    tile.x = x;
    tile.y = y;
    tile.image_x = static_cast<std::uint16_t>(x + IMAGE_X_OFFSET);
    tile.image_y = static_cast<std::uint16_t>(y + IMAGE_Y_OFFSET);
    return tile;
}

std::optional<std::string> parse_tile_code(std::string_view text)
{
    // Splitting at the first hyphen leaves any further one in the second part, where it is not a
    // digit: "8-197-2" is refused, while " 8 - 197 " becomes "8-197".
    const auto hyphen = text.find('-');
    if (hyphen == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto x = tile_number(text.substr(0, hyphen));
    const auto y = tile_number(text.substr(hyphen + 1));
    if (!x || !y)
    {
        return std::nullopt;
    }
    return fmt::format("{}-{}", *x, *y);
}

} // namespace ruzad_ived::plugins::movement::map::graph

namespace ruzad_ived::plugins::movement::map::graph
{

namespace
{

constexpr std::string_view MAGIC = "KDTM";
constexpr std::uint8_t VERSION = 3;
constexpr std::size_t HEADER_SIZE = 5;
// A damaged count must not reserve more than about 1 MiB before the bytes run out.
constexpr std::size_t TILE_RESERVE_CAP = 7710;
// The caps limit just the memory reserved up front. A larger count that the bytes really back up
// still loads, because push_back grows the vector.
constexpr std::size_t BOT_RESERVE_CAP = 32768;

// A forward cursor over the bytes after the header. It keeps pos_ at or below the size of the
// image, which the length tests rely on, so it may be built only for an image of at least
// HEADER_SIZE bytes. The span is borrowed, and the image must outlive the reader.
class ImageReader
{
public:
    explicit ImageReader(std::span<const std::byte> bytes)
        : bytes_(bytes)
    {}

    [[nodiscard]] bool at_end() const
    {
        return pos_ == bytes_.size();
    }

    std::expected<std::uint64_t, std::string> unsigned_le(std::size_t width, std::string_view field)
    {
        // The bytes left are compared with the width, rather than pos_ + width with the size, so
        // the test cannot overflow; pos_ <= size keeps the subtraction from wrapping.
        if (bytes_.size() - pos_ < width)
        {
            return std::unexpected(fmt::format("file ends inside {}", field));
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
        {
            // The lowest byte comes first, whatever the host's byte order: the bytes 01 02 give 1
            // + 2 * 256 = 513. The cast to 64 bits must come before the shift, which reaches 56
            // for an 8-byte field.
            value |= static_cast<std::uint64_t>(std::to_integer<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
        }
        pos_ += width;
        return value;
    }

    template <class U>
    std::expected<U, std::string> fixed(std::string_view field)
    {
        auto value = unsigned_le(sizeof(U), field);
        if (!value)
        {
            return std::unexpected(std::move(value.error()));
        }
        // The width read is sizeof(U), so the value always fits and the cast drops nothing.
        return static_cast<U>(*value);
    }

    std::expected<std::uint8_t, std::string> u8(std::string_view field)
    {
        return fixed<std::uint8_t>(field);
    }

    std::expected<std::uint16_t, std::string> u16(std::string_view field)
    {
        return fixed<std::uint16_t>(field);
    }

    std::expected<bool, std::string> flag(std::string_view field)
    {
        auto byte = u8(field);
        if (!byte)
        {
            return std::unexpected(byte.error());
        }
        // Anything but 0 and 1 counts as damage instead of being read as true, so a reader that
        // has slipped out of step with the records is noticed early.
        if (*byte > 1)
        {
            return std::unexpected(fmt::format("invalid value {} for the flag {}, expected 0 or 1", *byte, field));
        }
        return *byte == 1;
    }

    std::expected<std::string, std::string> text(std::string_view field)
    {
        auto length = unsigned_le(8, field);
        if (!length)
        {
            return std::unexpected(length.error());
        }
        // The length is tested in full 64-bit width against the bytes left before it is narrowed
        // or used to allocate, so a damaged length fails here and reserves nothing.
        if (bytes_.size() - pos_ < *length)
        {
            return std::unexpected(fmt::format("file ends inside {}", field));
        }
        std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(*length));
        pos_ += static_cast<std::size_t>(*length);
        // Sanitizing changes a text just when it holds invalid sequences, so a difference means
        // damage. The text is refused rather than repaired, because a repaired id or name would no
        // longer be the one that was written.
        if (common::utf8::sanitize(out) != out)
        {
            return std::unexpected(fmt::format("{} is not valid UTF-8", field));
        }
        return out;
    }

private:
    std::span<const std::byte> bytes_;
    std::size_t pos_ = HEADER_SIZE;
};

// Assigns the value of an expected to the target, or returns its error from the enclosing
// function. It therefore fits only functions whose own result is an expected with a string error.
// The braces give each use its own scope, so repeated uses in one function do not clash over
// `got`.
#define KD_TRY(target, expr)                                                                                           \
    {                                                                                                                  \
        auto got = (expr);                                                                                             \
        if (!got)                                                                                                      \
        {                                                                                                              \
            return std::unexpected(std::move(got.error()));                                                            \
        }                                                                                                              \
        (target) = std::move(*got);                                                                                    \
    }

std::expected<Bot, std::string> read_bot(ImageReader& in)
{
    Bot bot;
    KD_TRY(bot.name, in.text("bot name"));
    KD_TRY(bot.min_level, in.u16("bot min_level"));
    KD_TRY(bot.max_level, in.u16("bot max_level"));
    return bot;
}

// The calls follow the order of the fields in the file, and each moves the shared cursor, so
// swapping two of them misreads everything after. The field names passed along serve the error
// texts only.
std::expected<Tile, std::string> read_tile(ImageReader& in)
{
    Tile tile;
    KD_TRY(tile.id, in.text("id"));
    KD_TRY(tile.area, in.u8("area"));
    KD_TRY(tile.number, in.u16("number"));
    KD_TRY(tile.x, in.u16("x"));
    KD_TRY(tile.y, in.u16("y"));
    KD_TRY(tile.image_x, in.u16("image_x"));
    KD_TRY(tile.image_y, in.u16("image_y"));
    KD_TRY(tile.active, in.flag("active"));
    KD_TRY(tile.cost, in.u16("cost"));
    KD_TRY(tile.has_water, in.flag("has_water"));
    KD_TRY(tile.has_fish, in.flag("has_fish"));
    KD_TRY(tile.label, in.text("label"));
    KD_TRY(tile.title, in.text("title"));
    KD_TRY(tile.herb_group, in.text("herb_group"));
    std::uint64_t bots = 0;
    KD_TRY(bots, in.unsigned_le(8, "the bot count"));
    // The count is taken from the image, so the reservation is capped. The loop still runs to the
    // full count and stops with an error once the bytes run out, since each bot takes at least 12
    // bytes.
    tile.bots.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(bots, BOT_RESERVE_CAP)));
    for (std::uint64_t i = 0; i < bots; ++i)
    {
        Bot bot;
        KD_TRY(bot, read_bot(in));
        tile.bots.push_back(std::move(bot));
    }
    return tile;
}

#undef KD_TRY

TileLoadError decode_failure(std::string text)
{
    return TileLoadError{.kind = TileLoadError::Kind::Decode, .decode = std::move(text)};
}

// The inverse of ImageReader::unsigned_le: 513 with width 2 is written as 01 02. Bits above the
// width are dropped, so the width must cover the field's type.
void put_le(std::vector<std::byte>& out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
    {
        out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
    }
}

void put_text(std::vector<std::byte>& out, std::string_view text)
{
    // The length counts bytes, not characters, and no terminator follows. The text must be valid
    // UTF-8, or the reader will refuse the image.
    put_le(out, text.size(), 8);
    for (char c : text)
    {
        out.push_back(static_cast<std::byte>(c));
    }
}

} // namespace

std::expected<TileGraph, TileLoadError> read_tiles_bin(std::span<const std::byte> image)
{
    // This test has to come first: the magic and version are read by plain index, and the reader
    // starts at HEADER_SIZE.
    if (image.size() < HEADER_SIZE)
    {
        return std::unexpected(decode_failure("file shorter than the 5-byte header"));
    }
    for (std::size_t i = 0; i < MAGIC.size(); ++i)
    {
        if (std::to_integer<char>(image[i]) != MAGIC[i])
        {
            return std::unexpected(decode_failure("bad magic \u2014 not a tiles.bin"));
        }
    }
    const auto version = std::to_integer<std::uint8_t>(image[4]);
    if (version != VERSION)
    {
        return std::unexpected(decode_failure(fmt::format("unsupported tiles.bin version {} (expected 3)", version)));
    }
    ImageReader in(image);
    auto count = in.unsigned_le(8, "the tile count");
    if (!count)
    {
        return std::unexpected(decode_failure(count.error()));
    }
    TileGraph graph;
    // The one valid count is reserved whole, so the tiles are never moved
    // while they are read (the graph keeps this vector).
    graph.tiles.reserve(
        *count == GRID_TILE_COUNT ? GRID_TILE_COUNT
                                  : static_cast<std::size_t>(std::min<std::uint64_t>(*count, TILE_RESERVE_CAP)));
    // The count needs no upper limit of its own. Every record takes at least 56 bytes, so an
    // exaggerated count ends in a read error when the image is used up.
    for (std::uint64_t i = 0; i < *count; ++i)
    {
        auto tile = read_tile(in);
        if (!tile)
        {
            return std::unexpected(decode_failure(tile.error()));
        }
        graph.tiles.push_back(std::move(*tile));
    }
    // Records that end before the image does mean a count too low or a foreign tail; accepting
    // either would hide the damage.
    if (!in.at_end())
    {
        return std::unexpected(decode_failure("Slice had bytes remaining after deserialization"));
    }
    // Well-formed records may still not make a map, so the grid checks happen here, and their
    // failures carry the Graph kind instead of Decode.
    auto built = build_tile_graph(std::move(graph.tiles));
    if (!built)
    {
        return std::unexpected(TileLoadError{.kind = TileLoadError::Kind::Graph, .graph = std::move(built.error())});
    }
    return std::move(*built);
}

std::vector<std::byte> encode_tiles_bin(const std::vector<Tile>& tiles)
{
    // The fixed part of a tile is 56 bytes: four text lengths of 8 and the bot count of 8 make 40,
    // the area and three flags 4, and the six 16-bit fields 12. A bot adds 12: a text length of 8
    // and two levels of 2. A new field must be added to these sums to keep the reservation exact.
    std::size_t size = HEADER_SIZE + 8;
    for (const Tile& tile : tiles)
    {
        size += 56 + tile.id.size() + tile.label.size() + tile.title.size() + tile.herb_group.size();
        for (const Bot& bot : tile.bots)
        {
            size += 12 + bot.name.size();
        }
    }
    std::vector<std::byte> out;
    out.reserve(size);
    for (char c : MAGIC)
    {
        out.push_back(static_cast<std::byte>(c));
    }
    out.push_back(static_cast<std::byte>(VERSION));
    put_le(out, tiles.size(), 8);
    for (const Tile& tile : tiles)
    {
        put_text(out, tile.id);
        put_le(out, tile.area, 1);
        // The order of this list is the order in the file and must match read_tile.
        for (std::uint16_t v : {tile.number, tile.x, tile.y, tile.image_x, tile.image_y})
        {
            put_le(out, v, 2);
        }
        put_le(out, tile.active ? 1 : 0, 1);
        put_le(out, tile.cost, 2);
        put_le(out, tile.has_water ? 1 : 0, 1);
        put_le(out, tile.has_fish ? 1 : 0, 1);
        put_text(out, tile.label);
        put_text(out, tile.title);
        put_text(out, tile.herb_group);
        put_le(out, tile.bots.size(), 8);
        for (const Bot& bot : tile.bots)
        {
            put_text(out, bot.name);
            put_le(out, bot.min_level, 2);
            put_le(out, bot.max_level, 2);
        }
    }
    return out;
}

std::string TileGraphError::text() const
{
    switch (kind)
    {
        case Kind::WrongTileCount:
            return fmt::format("tile graph has {} tiles, expected {}", got, expected);
        case Kind::CoordOutOfRange:
            return fmt::format("tile coordinate ({}, {}) is outside the 180\u00D7114 grid", x, y);
        case Kind::DuplicateCoord:
            return fmt::format("two tiles share game coordinate ({}, {})", x, y);
        case Kind::DuplicateId:
            return fmt::format("two tiles share id {}", id);
        case Kind::InconsistentImageCoord:
            return fmt::format("tile ({}, {}) has an image coordinate inconsistent with its game coordinate", x, y);
        case Kind::IncompleteGrid:
            // This kind leaves the switch for the common return, so every value of `kind` yields a
            // text.
            break;
    }
    return "tile graph does not cover every grid position";
}

std::string TileLoadError::text() const
{
    return kind == Kind::Decode ? "corrupt tile binary: " + decode : graph.text();
}

std::expected<TileGraph, TileGraphError> build_tile_graph(std::vector<Tile> tiles)
{
    using Kind = TileGraphError::Kind;
    // The exact count, 180 * 114 = 20520, matters beyond the message: together with coordinates in
    // range and no shared position it leaves no position empty, and the reordering below depends
    // on that.
    if (tiles.size() != GRID_TILE_COUNT)
    {
        return std::unexpected(
            TileGraphError{.kind = Kind::WrongTileCount, .got = tiles.size(), .expected = GRID_TILE_COUNT});
    }
    // Each position's tile, by its index in `tiles`; the tiles are then put
    // in grid order in place, so the graph holds the one vector it was given.
    constexpr auto NONE = std::numeric_limits<std::uint32_t>::max();
    // slots[p] is the index in `tiles` of the tile that belongs at position p. A 32-bit index is
    // enough for 20520 tiles and leaves the maximum free as the mark for an empty slot.
    std::vector<std::uint32_t> slots(GRID_TILE_COUNT, NONE);
    for (std::size_t i = 0; i < tiles.size(); ++i)
    {
        const Tile& tile = tiles[i];
        const auto at = [&](Kind kind) {
            return std::unexpected(TileGraphError{.kind = kind, .x = tile.x, .y = tile.y});
        };
        // The range test must precede the slot access below, which uses the coordinate as an index
        // without a check.
        if (tile.x >= GRID_WIDTH || tile.y >= GRID_HEIGHT)
        {
            return at(Kind::CoordOutOfRange);
        }
        // The image coordinate has to be the grid coordinate moved by the fixed offsets, as (0, 0)
        // to (922, 954). This makes image coordinates unique whenever grid coordinates are.
        if (tile.image_x != static_cast<std::uint16_t>(tile.x + IMAGE_X_OFFSET) ||
            tile.image_y != static_cast<std::uint16_t>(tile.y + IMAGE_Y_OFFSET))
        {
            return at(Kind::InconsistentImageCoord);
        }
        auto& slot = slots[tile.x + std::size_t{GRID_WIDTH} * tile.y];
        if (slot != NONE)
        {
            return at(Kind::DuplicateCoord);
        }
        slot = static_cast<std::uint32_t>(i);
    }
    if (std::ranges::find(slots, NONE) != slots.end())
    {
        return std::unexpected(TileGraphError{.kind = Kind::IncompleteGrid});
    }
    // Every position holds one tile: follow each cycle of the permutation.
    for (std::size_t position = 0; position < GRID_TILE_COUNT; ++position)
    {
        // The tile is already in place, either from the start or because an earlier cycle put it
        // there.
        if (slots[position] == position)
        {
            continue;
        }
        // Lifting one tile out leaves a hole, and each step fills the hole with the tile that
        // belongs there, which opens the next. With slots {2, 0, 1}, tile 0 is held, tile 2 moves
        // to 0, tile 1 moves to 2, and the held tile goes to 1, where slots[1] == 0 ended the
        // loop.
        Tile held = std::move(tiles[position]);
        std::size_t hole = position;
        while (slots[hole] != position)
        {
            // The source must be read before slots[hole] is overwritten to mark the position as
            // settled.
            const std::size_t from = slots[hole];
            tiles[hole] = std::move(tiles[from]);
            slots[hole] = static_cast<std::uint32_t>(hole);
            hole = from;
        }
        tiles[hole] = std::move(held);
        slots[hole] = static_cast<std::uint32_t>(hole);
    }
    TileGraph graph;
    // The indexes below store positions in this vector, not pointers, so they stay right when the
    // graph is moved to its owner.
    graph.tiles = std::move(tiles);
    graph.by_id.reserve(GRID_TILE_COUNT);
    graph.by_image.reserve(GRID_TILE_COUNT);
    for (std::size_t position = 0; position < GRID_TILE_COUNT; ++position)
    {
        const Tile& tile = graph.tiles[position];
        // A repeated id shows only now, after every coordinate check has passed, so a list with
        // both kinds of fault reports the coordinate one.
        if (!graph.by_id.emplace(tile.id, position).second)
        {
            return std::unexpected(TileGraphError{.kind = Kind::DuplicateId, .id = tile.id});
        }
        // The result needs no test: the offsets were checked above, so distinct positions give
        // distinct keys.
        graph.by_image.emplace(std::uint32_t{tile.image_x} << 16 | tile.image_y, position);
    }
    std::optional<std::uint16_t> cheapest;
    // The whole frame starts as 0 and only active tiles are set, so the border stays closed and a
    // step off the grid's edge lands on a blocked position.
    graph.framed_active.assign(FRAMED_TILE_COUNT, 0);
    for (const Tile& tile : graph.tiles)
    {
        if (tile.active)
        {
            graph.framed_active[framed_position_of(tile.x, tile.y)] = 1;
            // A cost of 0 counts as a step of 1, so min_step_cost is never 0. Inactive tiles are
            // left out, since a blank tile's cost of 0 would otherwise set the minimum.
            const std::uint16_t step = std::max<std::uint16_t>(tile.cost, 1);
            cheapest = cheapest ? std::min(*cheapest, step) : step;
        }
    }
    graph.min_step_cost = cheapest.value_or(1);
    return graph;
}

const Tile* tile_graph_index_of(const TileGraph& graph, std::string_view id)
{
    // The map is keyed by std::string with the default hash, so the lookup needs a string built
    // from the view.
    auto found = graph.by_id.find(std::string(id));
    return found == graph.by_id.end() ? nullptr : &graph.tiles[found->second];
}

const Tile* tile_at_coord(const TileGraph& graph, std::uint16_t image_x, std::uint16_t image_y)
{
    // The key must be packed as in build_tile_graph: image_x in the high 16 bits, image_y in the
    // low. (922, 954) gives 922 * 65536 + 954 = 60425146. Coordinates off the map are simply not
    // found.
    auto found = graph.by_image.find(std::uint32_t{image_x} << 16 | image_y);
    return found == graph.by_image.end() ? nullptr : &graph.tiles[found->second];
}

TileIndexEntry tile_index_entry(const Tile& tile)
{
    // The kind is decided by the id alone. The city test runs first, so an id found in both lists
    // is a city.
    std::string_view kind = "active";
    if (page::cell_in_list_b(tile.id) || tile.id == "8-197")
    {
        kind = "city";
    }
    else if (page::cell_in_list_a(tile.id) || tile.id == "12-168")
    {
        kind = "teleport";
    }
    return TileIndexEntry{
        .id = tile.id,
        .x = tile.x,
        .y = tile.y,
        .label = tile.label,
        .title = tile.title,
        .kind = kind,
        .has_water = tile.has_water,
        .herb_group = tile.herb_group,
        .bots = tile.bots,
    };
}

std::size_t active_tile_count(const TileGraph& graph)
{
    std::size_t count = 0;
    for (const Tile& tile : graph.tiles)
    {
        count += tile.active ? 1 : 0;
    }
    return count;
}

} // namespace ruzad_ived::plugins::movement::map::graph
