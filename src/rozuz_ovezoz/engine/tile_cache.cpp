/*
 * Picks the tile graph in two steps: it tries the custom file first, and decodes the bundled bytes
 * only when that gives nothing. A custom file that fails a check costs a log line and the
 * fallback, while a bundled image that fails ends the program, as nothing is left to fall back on.
 * The result is shared and const, so its holders cannot change the graph through it.
 */
#include "rozuz_ovezoz/engine/tile_cache.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/engine/channels.hpp"

namespace rozuz_ovezoz::engine::tile_cache
{

namespace fs = std::filesystem;
namespace graph = ruzad_ived::plugins::movement::map::graph;

namespace
{

// Far above any real map (the bundled one is about 1.4 MB).
constexpr std::size_t CUSTOM_FILE_CAP = 64 * 1024 * 1024;

std::optional<graph::TileGraph> read_custom(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, CUSTOM_FILE_CAP);
    if (!file)
    {
        // Having no custom file is the normal case, so it falls back without a warning; other read
        // errors are logged.
        if (file.error() != std::errc::no_such_file_or_directory)
        {
            common::log::warn(
                LOG_TARGET,
                "movement: reading custom tiles.bin failed ({}); using bundled",
                file.error().message());
        }
        return std::nullopt;
    }
    // Checked before decoding, so an oversized file is refused as too big and not reported as
    // corrupt. The warning gives the cap in bytes, 67108864.
    if (file->exceeds)
    {
        common::log::warn(
            LOG_TARGET,
            "movement: reading custom tiles.bin failed (the file exceeds {} bytes); using bundled",
            CUSTOM_FILE_CAP);
        return std::nullopt;
    }
    auto decoded = graph::read_tiles_bin(std::as_bytes(std::span(file->bytes)));
    if (!decoded)
    {
        common::log::warn(LOG_TARGET, "movement: custom tiles.bin corrupt ({}); using bundled", decoded.error().text());
        return std::nullopt;
    }
    // A file can decode well and still hold no active tile; accepting it would put an empty map in
    // place of the usable bundled one.
    const std::size_t active = graph::active_tile_count(*decoded);
    if (active == 0)
    {
        common::log::warn(LOG_TARGET, "movement: custom tiles.bin has no walkable tiles; using bundled");
        return std::nullopt;
    }
    common::log::info(LOG_TARGET, "movement: loaded custom tile graph ({} active tiles)", active);
    return std::move(*decoded);
}

} // namespace

records::SharedTileGraph choose_tile_graph(const fs::path& data, std::span<const std::byte> bundled)
{
    if (auto custom = read_custom(data / CUSTOM_FILE))
    {
        return std::make_shared<const graph::TileGraph>(std::move(*custom));
    }
    auto decoded = graph::read_tiles_bin(bundled);
    if (!decoded)
    {
        channels::fatal_stop("bundled tiles.bin must deserialize");
    }
    return std::make_shared<const graph::TileGraph>(std::move(*decoded));
}

} // namespace rozuz_ovezoz::engine::tile_cache
