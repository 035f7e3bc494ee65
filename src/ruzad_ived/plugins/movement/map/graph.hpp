#pragma once

// Tile codes of the world map.

#include <optional>
#include <string>
#include <string_view>

namespace ruzad_ived::plugins::movement::map::graph
{

// A user's or a page's tile code in its canonical form "X-Y": split at the
// first hyphen, each side trimmed and plain digits for 1 to 65535, written
// back without blanks or leading zeros. Not checked against the map.
[[nodiscard]] std::optional<std::string> parse_tile_code(std::string_view text);

} // namespace ruzad_ived::plugins::movement::map::graph
