#pragma once

// The world map built into the program: the tiles.bin image of the map XML
// that the CMake setting KELDMARK_WORLD_MAP named (by default the stand-in
// world). The engine starts with it when no custom map is cached.
//
// Thread: any; the bytes live for the whole program.

#include <cstddef>
#include <span>

namespace keldmark_lib::assets::world_map
{

[[nodiscard]] std::span<const std::byte> builtin_image();

} // namespace keldmark_lib::assets::world_map
