#pragma once

// Which tile graph the movement plugin uses: a custom "tiles.bin" in the data
// folder when it reads, decodes and has walkable tiles, else the bundled one.
// Thread: the constructing thread.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "rozuz_ovezoz/engine/records.hpp"

namespace rozuz_ovezoz::engine::tile_cache
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::movement";
inline constexpr std::string_view CUSTOM_FILE = "tiles.bin";

// The custom graph of `data`/"tiles.bin" or the bundled image's graph; a
// bundled image that does not decode stops the program.
[[nodiscard]] records::SharedTileGraph choose_tile_graph(
    const std::filesystem::path& data,
    std::span<const std::byte> bundled);

} // namespace rozuz_ovezoz::engine::tile_cache
