#pragma once

// The two ways a feature tells the user something: a client line in the game
// chat view, which passes the chat pipeline on the caller's task like a game
// line, and a user notice, which goes to the desktop notifier. Both are logged.
//
// Thread: any.

#include <memory>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::client_notices
{

inline constexpr std::string_view CHAT_TARGET = "rozuz_ovezoz::plugins::chat";
inline constexpr std::string_view NOTIFICATIONS_TARGET = "rozuz_ovezoz::plugins::notifications";

// Logs "chat: client line: {text}" and hands the line to the context's chat
// hook, when one is set.
void post_client_chat_line(const engine::context::EngineContext& context, std::string_view text);
// The same through the hooks alone.
void post_client_chat_line(const std::shared_ptr<plugins::chat::ChatHooks>& hooks, std::string_view text);
// A client line with the alert mark, logged the same way.
void post_client_alert_line(const engine::context::EngineContext& context, std::string_view text);
void post_client_alert_line(const std::shared_ptr<plugins::chat::ChatHooks>& hooks, std::string_view text);
// A client line of a feature's system kind, logged the same way.
void post_client_kind_line(
    const engine::context::EngineContext& context,
    std::string_view text,
    ruzad_ived::plugins::chat::message::SystemKind kind);
void post_client_kind_line(
    const std::shared_ptr<plugins::chat::ChatHooks>& hooks,
    std::string_view text,
    ruzad_ived::plugins::chat::message::SystemKind kind);

// Logs "notice: {title} / {body}" and shows it without a sound.
void dispatch_notification(
    const engine::context::SharedNotifier& notifier,
    std::string_view title,
    std::string_view body);

} // namespace rozuz_ovezoz::client_notices
