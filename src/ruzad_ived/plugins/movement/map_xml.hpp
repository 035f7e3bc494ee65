#pragma once

// The world map XML a player may choose: one `cell` element per walkable
// tile, monster groups in its "Bots" attribute or in `bots` children. The
// reader is tolerant of unknown elements and bad values; only malformed XML
// fails it. It reads no DTD and resolves only the predefined entities and
// numeric character references.
//
// Thread: any; pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace ruzad_ived::plugins::movement::map_xml
{

// The 20,520 tiles of a document (a leading byte-order mark already removed),
// in grid order, or "разбор карты: " and the XML error.
[[nodiscard]] std::expected<std::vector<map::graph::Tile>, std::string> read_map_xml(std::string_view bytes);

// The value rules of the cell attributes, public for their tests.
// Text: UTF-8 with replacements, references resolved (all of them or none),
// trimmed.
[[nodiscard]] std::string text_value(std::string_view raw);
// Number: a trimmed unsigned 16-bit decimal with an optional "+", else 0.
[[nodiscard]] std::uint16_t number_value(std::string_view raw);
// Flag: exactly "true" in any letter case.
[[nodiscard]] bool flag_value(std::string_view raw);
// Bot list: "name:min:max" items split at "|"; malformed items are skipped.
[[nodiscard]] std::vector<map::graph::Bot> bot_list_value(std::string_view raw);

} // namespace ruzad_ived::plugins::movement::map_xml
