#pragma once

// The commands that control the action sequence runner: stop, pause and
// resume a run, read its published state, and (for tests) start a sequence
// given in its JSON form.
//
// Thread: the main thread, but for the development start, a task; each
// hands a request over and answers at once.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::sequences
{

using SequenceCommandEntry = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const SequenceCommandEntry> sequence_commands();

} // namespace keldmark_lib::commands::sequences
