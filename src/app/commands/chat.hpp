#pragma once

// The live chat's commands: a user list reload, a poll at once and a sent
// line go to the chat driver's channel; a nick becomes the game's
// player-information query. The history commands: the newest lines per
// channel, the search and the paging on from a cursor, the lines around a
// found line, and the clearing of either archive. Without a usable character
// key they answer empty and delete nothing.
//
// Thread: `send_chat_message` on its command's task (it waits for the
// driver's answer); the others on the main thread, the history ones under
// the lock "chat history".

#include <span>

#include "app/commands/declared.hpp"
#include "app/commands/managed.hpp"

namespace keldmark_lib::commands::chat
{

// refresh_chat_userlist, refresh_chat, send_chat_message, pinfo_query and
// the six history commands.
[[nodiscard]] std::span<const declared::Command> chat_commands();

} // namespace keldmark_lib::commands::chat
