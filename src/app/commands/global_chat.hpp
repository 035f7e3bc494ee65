#pragma once

// The cross-player chat's commands: its state for the screen, the lines the
// player sends, and the moderation requests. None talks to the chat service:
// each puts a request on the chat driver's channel and waits for its answer,
// a moderation request at most 10 s.
//
// Thread: a command task (the state command: the main thread).

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::global_chat
{

// get_global_chat_state, global_chat_send, get_global_chat_mod_log,
// get_global_chat_mod_state, global_chat_grant, global_chat_moderate.
[[nodiscard]] std::span<const declared::Command> global_chat_commands();

} // namespace keldmark_lib::commands::global_chat
