#pragma once

// The two ways a feature tells the user something: a client line in the game
// chat view and a user notice. Thin entry points for now: each is logged, and
// a notice goes to the desktop notifier; the chat and notification features
// take them over.
//
// Thread: any.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::client_notices
{

inline constexpr std::string_view CHAT_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::string_view NOTIFICATIONS_TARGET = "rozuz_ovezoz::plugins::notifications";

// Logs "chat: client line: {text}".
void post_client_chat_line(std::string_view text);

// Logs "notice: {title} / {body}" and shows it without a sound.
void dispatch_notification(
    const engine::context::SharedNotifier& notifier,
    std::string_view title,
    std::string_view body);

} // namespace rozuz_ovezoz::client_notices
