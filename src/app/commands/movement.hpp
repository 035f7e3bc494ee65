#pragma once

// The movement and world map commands: the requests posted to the movement
// driver's channel (walks, drink, dig, reveal, the bliss on arrival), the
// swap of the world map for a user's map file, the readers of the movement
// side's state and of the map, and three that wait for the game: an island's
// allowance and a teleport scroll through the action queue, and where
// another player stands.
//
// The walk requests (a route to a tile or a building, out of the town, the
// start, the stop and the resume) answer the driver's state once it has
// taken them, or null when no driver answers.
//
// Thread: the other requests and the readers the main thread, each only
// sending or copying under one short lock; the walk requests (they wait for
// the driver), `get_island_allowance`, `locate_player` and `teleport_scroll`
// their own command tasks.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::movement
{

inline constexpr std::string_view MAP_CHANGED_EVENT = "movement:map-changed";
inline constexpr std::string_view NO_TELEPORT_SCROLL_TEXT = "Нет свитка телепорта";
inline constexpr std::string_view NO_MAP_CONTEXT_TEXT = "no map context";
// Teleport points are numbered 1 to this.
inline constexpr unsigned TELEPORT_POINT_COUNT = 13;

[[nodiscard]] std::span<const declared::Command> movement_commands();

} // namespace keldmark_lib::commands::movement
