#pragma once

// The gathering commands: the tracker's data with its coming respawns, the
// tool latch, the built-in plant catalog, removing one timer or all that is
// known of one profession, and the character's spent totals.
//
// Thread: the main thread.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::gathering
{

using GatheringCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const GatheringCommand> gathering_commands();

} // namespace keldmark_lib::commands::gathering
