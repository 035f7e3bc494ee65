#pragma once

// The four roster commands. Each takes the application data folder (copied
// from the engine by the dispatcher) and the call's arguments, runs one roster
// operation on the blocking pool and answers its result or its error text
// unchanged; a failed job answers "roster task: <description>". Entries are
// answered in the roster file's form and key order.
//
// Thread: a command task of the dispatcher. No events are emitted.

#include <filesystem>
#include <span>

#include "app/commands/command.hpp"

namespace keldmark_lib::commands::roster
{

using RosterCommand = command::CommandEntry<const std::filesystem::path>;

// roster_list, roster_add, roster_update, roster_remove.
[[nodiscard]] std::span<const RosterCommand> roster_commands();

} // namespace keldmark_lib::commands::roster
