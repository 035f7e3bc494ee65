#pragma once

// The live chat's commands: a user list reload, a poll at once and a sent
// line go to the chat driver's channel; a nick becomes the game's
// player-information query.
//
// Thread: `send_chat_message` on its command's task (it waits for the
// driver's answer); the others on the main thread.

#include <span>

#include "app/commands/command.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::chat
{

using ChatCommandEntry = command::CommandEntry<managed::ManagedState>;

// refresh_chat_userlist, refresh_chat, send_chat_message, pinfo_query.
[[nodiscard]] std::span<const ChatCommandEntry> chat_commands();

} // namespace keldmark_lib::commands::chat
