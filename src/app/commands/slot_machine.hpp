#pragma once

// The slot machine commands: a series of spins asked of the driver after the
// checks of the request, and its cancel.
//
// Thread: the main thread; neither waits.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::slot_machine
{

[[nodiscard]] std::span<const declared::Command> slot_machine_commands();

} // namespace keldmark_lib::commands::slot_machine
