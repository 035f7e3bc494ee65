#pragma once

// The fishing commands: the driver's published state, the three bait picker
// messages (sent on "fishing event" without waiting for the driver), and the
// statistics of the session's character, read and started afresh.
//
// Thread: the main thread.

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::fishing
{

[[nodiscard]] std::span<const declared::Command> fishing_commands();

} // namespace keldmark_lib::commands::fishing
