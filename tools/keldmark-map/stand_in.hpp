#pragma once

// The stand-in world map: a small hand-made world with the places the
// movement code names (teleports, town gates, the planar gate, the islands),
// written as a world map XML. It is not game data.

#include <string>

namespace keldmark_map
{

[[nodiscard]] std::string stand_in_world_xml();

} // namespace keldmark_map
