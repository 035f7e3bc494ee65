#pragma once

// The two ways a feature tells the user something: a client line in the game
// chat view, which passes the chat pipeline on the caller's task like a game
// line, and a user notice, which goes to the desktop notifier. Both are logged.
//
// Thread: any.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/events/chat_hooks.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace rozuz_ovezoz::events::client_notices
{

inline constexpr std::string_view CHAT_TARGET = "rozuz_ovezoz::plugins::chat";

// Logs "chat: client line: {text}" and hands the line to the chat hook, when
// one is set.
void post_client_chat_line(const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks, std::string_view text);
// A client line with the alert mark, logged the same way.
void post_client_alert_line(const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks, std::string_view text);
// A client line with the notice mark, logged the same way.
void post_client_notice_line(const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks, std::string_view text);
// A client line with a kind byte, and the alert mark for a warning, logged
// the same way.
void post_client_run_line(
    const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks,
    std::string_view text,
    std::uint8_t kind,
    bool alert = false);
// A client line of a feature's system kind, logged the same way.
void post_client_kind_line(
    const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks,
    std::string_view text,
    ruzad_ived::plugins::chat::message::SystemKind kind);

// The desktop popup: its title, its body and whether it plays a sound.
using ShowNotification = std::function<void(std::string_view title, std::string_view body, bool with_sound)>;

} // namespace rozuz_ovezoz::events::client_notices
