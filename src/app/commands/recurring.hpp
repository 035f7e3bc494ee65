#pragma once

// The commands that start a recurring series: a new one from an action the
// player chose, or the unfinished one recorded in the character's settings.
//
// Thread: a task each; an attack waits for the target's card.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::recurring
{

inline constexpr std::string_view NO_UNFINISHED_SERIES = "Нет незавершённой серии";

using RecurringCommand = command::CommandEntry<managed::ManagedState>;

[[nodiscard]] std::span<const RecurringCommand> recurring_commands();

} // namespace keldmark_lib::commands::recurring
