#pragma once

// The commands that control the action sequence runner: stop, pause and
// resume a run, read its published state, and (for tests) start a sequence
// given in its JSON form.
//
// Thread: the main thread, but for the development start, a task; each
// hands a request over and answers at once.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::sequences
{

[[nodiscard]] std::span<const declared::Command> sequence_commands();

} // namespace keldmark_lib::commands::sequences
