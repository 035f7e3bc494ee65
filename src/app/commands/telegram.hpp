#pragma once

// The Telegram tab's two helpers: find the chat of the bot's newest update
// (`telegram_detect_chat_id`) and send a test message (`telegram_send_test`).
// Neither changes a setting: the tab writes the chat id once the player has
// confirmed the chat it names.
//
// Thread: a command task; each blocks for one Bot API request.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::telegram
{

// telegram_detect_chat_id, telegram_send_test.
[[nodiscard]] std::span<const declared::Command> telegram_commands();

} // namespace keldmark_lib::commands::telegram
