#pragma once

// The hunt commands: the driver's published status, and the hunt journal of
// the session's character (its newest entries, the totals, the spent record,
// and clearing it all).
//
// Thread: the main thread.

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::hunt
{

[[nodiscard]] std::span<const declared::Command> hunt_commands();

} // namespace keldmark_lib::commands::hunt
