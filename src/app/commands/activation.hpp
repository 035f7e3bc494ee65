#pragma once

// The character switch commands: `activate_player_settings` makes the session's
// character the active one, `deactivate_player_settings` leaves no character
// active. Both answer null; neither has an error of its own beyond a missing
// engine.
//
// Thread: the main thread; activation blocks for the character's files.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::activation
{

[[nodiscard]] std::span<const declared::Command> activation_commands();

} // namespace keldmark_lib::commands::activation
