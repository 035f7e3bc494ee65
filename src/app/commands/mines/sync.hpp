#pragma once

// The shared mine map commands: create, link, change and delete a map on the
// mine map service, and sync and publish the active character's mine
// knowledge with it. Each runs as a task of its own; it builds its client
// through the saved egress proxy and keeps nothing.
//
// Thread: command tasks; requests block only their own task.

#include <span>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::mines::sync
{

// The service's origin as built (the build setting KELDMARK_MINE_MAP_BASE);
// the environment variable of the same name replaces it.
[[nodiscard]] std::string_view default_mine_map_base();
inline constexpr std::string_view MINE_MAP_BASE_VARIABLE = "KELDMARK_MINE_MAP_BASE";

[[nodiscard]] std::span<const declared::Command> mine_sync_commands();

} // namespace keldmark_lib::commands::mines::sync
