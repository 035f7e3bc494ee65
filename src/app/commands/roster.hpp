#pragma once

// The four roster commands. Each runs one roster operation in the
// application's data folder on the blocking pool and answers its result or
// its error text unchanged; a failed job answers "roster task: <description>". Entries are
// answered in the roster file's form and key order.
//
// Thread: a command task of the dispatcher. No events are emitted.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::roster
{

// roster_list, roster_add, roster_update, roster_remove.
[[nodiscard]] std::span<const declared::Command> roster_commands();

} // namespace keldmark_lib::commands::roster
