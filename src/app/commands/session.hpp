#pragma once

// The game session commands: logging a character in and out, the session
// probe, the immediate session swap, the login throttle, the character lists,
// the route measurement and the chat frame's game actions.
// Passwords arrive in the call's own arguments, which are wiped once read;
// no answer or log line carries one.
//
// Thread: each runs on its command's task, except `get_chat_game_actions`
// (main thread, a copy under a read lock).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::session
{

[[nodiscard]] std::span<const declared::Command> session_commands();

// Names the log file after the character (none: the plain name).
void set_log_character(const std::optional<std::string>& name);

} // namespace keldmark_lib::commands::session
