#pragma once

// The commands that start a recurring series: a new one from an action the
// player chose, or the unfinished one recorded in the character's settings.
//
// Thread: a task each; an attack waits for the target's card.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::recurring
{

inline constexpr std::string_view NO_UNFINISHED_SERIES = "Нет незавершённой серии";

[[nodiscard]] std::span<const declared::Command> recurring_commands();

} // namespace keldmark_lib::commands::recurring
