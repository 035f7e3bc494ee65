#pragma once

// The hunt commands: the driver's published status, and the hunt journal of
// the session's character (its newest entries, the totals, the spent record,
// and clearing it all).
//
// Thread: the main thread.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::hunt
{

using HuntCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const HuntCommand> hunt_commands();

} // namespace keldmark_lib::commands::hunt
