#pragma once

// The ports of the notices (the desktop popups and cues, the Telegram
// forwarding, the client lines in the chat view), built from the engine
// context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"

namespace rozuz_ovezoz::engine
{

// The notifier's popup; empty without a notifier.
[[nodiscard]] events::client_notices::ShowNotification show_notification(const context::SharedNotifier& notifier);

// The notices' view: the character's settings, the session's jar, the
// Telegram sender, the cue throttle and the notifier.
[[nodiscard]] rozuz_ovezoz::notices::notifications::NoticePorts notice_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

// The context forms of the notices, for the callers that still hold a
// context; each builds the ports above.
namespace rozuz_ovezoz::notices::notifications
{
[[nodiscard]] std::optional<std::string> current_character_nick(const engine::context::EngineContext& context);
void show_os_notification(
    const engine::context::EngineContext& context,
    std::string_view title,
    std::string_view body,
    bool with_sound);
[[nodiscard]] bool forward_notice_to_telegram(const engine::context::EngineContext& context, const UserNotice& notice);
void forward_to_telegram(const engine::context::EngineContext& context, std::string title, std::string body);
[[nodiscard]] std::optional<std::filesystem::path> custom_cue_file(
    const engine::context::EngineContext& context,
    const ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings& settings,
    SoundCue cue);
void play_cue_now(
    const engine::context::EngineContext& context,
    SoundCue cue,
    std::optional<std::filesystem::path> file);
void dispatch_notification(const engine::context::EngineContext& context, UserNotice notice);
void dispatch_notification_at(const engine::context::EngineContext& context, UserNotice notice, std::uint64_t now_ms);
[[nodiscard]] std::expected<void, std::string> sample_notification(
    const engine::context::EngineContext& context,
    std::string_view kind,
    bool test);
} // namespace rozuz_ovezoz::notices::notifications

namespace rozuz_ovezoz::events::client_notices
{
// The line goes to the context's chat hooks.
void post_client_chat_line(const engine::context::EngineContext& context, std::string_view text);
void post_client_alert_line(const engine::context::EngineContext& context, std::string_view text);
void post_client_kind_line(
    const engine::context::EngineContext& context,
    std::string_view text,
    ruzad_ived::plugins::chat::message::SystemKind kind);
} // namespace rozuz_ovezoz::events::client_notices
