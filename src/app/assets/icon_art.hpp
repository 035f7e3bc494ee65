#pragma once

// The application's icon, drawn at any size from one shape: the window icon
// at 32 × 32 and, at build time, the front end's "/favicon.png". No state, no
// dependencies beyond std, so the build-time tool compiles this file as well.

#include <cstdint>
#include <vector>

namespace keldmark_lib::assets::icon_art
{

// Upper bound of `size`: the favicon is 128, anything far larger is a mistake.
inline constexpr int MAX_SIZE = 1024;

// RGBA pixels row by row, size × size; empty when size is not 1..MAX_SIZE.
[[nodiscard]] std::vector<std::uint8_t> draw(int size);

} // namespace keldmark_lib::assets::icon_art
