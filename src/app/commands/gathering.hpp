#pragma once

// The gathering commands: the tracker's data with its coming respawns, the
// tool latch, the built-in plant catalog, removing one timer or all that is
// known of one profession, and the character's spent totals.
//
// Thread: the main thread.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::gathering
{

[[nodiscard]] std::span<const declared::Command> gathering_commands();

} // namespace keldmark_lib::commands::gathering
