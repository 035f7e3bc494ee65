#pragma once

// The slot machine commands: a series of spins asked of the driver after the
// checks of the request, and its cancel.
//
// Thread: the main thread; neither waits.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::slot_machine
{

using SlotCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const SlotCommand> slot_machine_commands();

} // namespace keldmark_lib::commands::slot_machine
