#pragma once

// The reader of "map_mines.xml": "mine" elements (attributes "mineid" and
// "level") holding "cell" elements ("x", "y", "img", "name"). Attribute values
// are taken as written, references not expanded.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace ruzad_ived::plugins::mines::xml
{

// The game's file is about half a megabyte.
inline constexpr std::size_t MAX_MINES_XML_BYTES = 16 * 1024 * 1024;
// The game has a dozen levels; each "mine" element costs a whole level grid
// (about 18 KB), so a file of bare "<mine/>" would otherwise ask for
// gigabytes.
inline constexpr std::size_t MAX_MINE_LEVELS = 256;

struct MineXmlError
{
    std::string text{};

    friend bool operator==(const MineXmlError&, const MineXmlError&) = default;
};

// Xml("...").
[[nodiscard]] std::string value(const MineXmlError& error);

// The levels in file order. A level still open at the end is dropped; a
// second "mine" before the first one ends replaces it. More than
// MAX_MINE_LEVELS "mine" elements are an error.
[[nodiscard]] std::expected<atlas::MineAtlas, MineXmlError> parse_mine_atlas(std::string_view text);

} // namespace ruzad_ived::plugins::mines::xml
