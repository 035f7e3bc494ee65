/*
 * Connects the notices to the desktop notifier, Telegram and the chat view. notice_ports gathers
 * the handles, and each notification function below builds a set of ports for its one call and
 * forwards to the overload of the same name that takes ports. The client chat lines need none of
 * this and use only the context's chat hooks.
 */
#include "rozuz_ovezoz/engine/ports_notices.hpp"

#include <utility>

namespace rozuz_ovezoz::engine
{

events::client_notices::ShowNotification show_notification(const context::SharedNotifier& notifier)
{
    // Without a notifier the result is an empty function, so a caller can test for popups instead
    // of reaching a null dereference inside the closure.
    if (!notifier)
    {
        return {};
    }
    // The closure holds its own copy of the notifier handle, so it does not depend on the
    // reference passed in.
    return [notifier](std::string_view title, std::string_view body, bool with_sound) {
        notifier->show_notification(title, body, with_sound);
    };
}

rozuz_ovezoz::notices::notifications::NoticePorts notice_ports(const context::EngineContext& context)
{
    rozuz_ovezoz::notices::notifications::NoticePorts ports{
        .player = context.player_settings,
        .proxy_state = context.proxy_state,
        .telegram = context.telegram,
        .notifications = context.notifications,
        .show_notification = show_notification(context.notifier),
        .play_sound = {},
    };
    // play_sound starts empty and is filled only here, following the same rule as the popup: no
    // notifier, no function. Setting it unconditionally would leave a closure that dereferences
    // null.
    if (context.notifier)
    {
        ports.play_sound =
            [notifier = context.notifier](const std::optional<std::filesystem::path>& file, std::string_view cue) {
                notifier->play_sound(file, cue);
            };
    }
    return ports;
}

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::notices::notifications
{

using ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings;

std::optional<std::string> current_character_nick(const engine::context::EngineContext& context)
{
    // Picks the overload taking NoticePorts by argument type, so this does not recurse. The same
    // holds for the wrappers below.
    return current_character_nick(engine::notice_ports(context));
}

void show_os_notification(
    const engine::context::EngineContext& context,
    std::string_view title,
    std::string_view body,
    bool with_sound)
{
    show_os_notification(engine::notice_ports(context), title, body, with_sound);
}

bool forward_notice_to_telegram(const engine::context::EngineContext& context, const UserNotice& notice)
{
    return forward_notice_to_telegram(engine::notice_ports(context), notice);
}

void forward_to_telegram(const engine::context::EngineContext& context, std::string title, std::string body)
{
    // The ports are a temporary that is gone when this statement ends, so work that goes on after
    // the return needs its own copies of what it uses. The strings are moved because this function
    // owns them.
    forward_to_telegram(engine::notice_ports(context), std::move(title), std::move(body));
}

std::optional<std::filesystem::path> custom_cue_file(
    const engine::context::EngineContext& context,
    const NotificationsSettings& settings,
    SoundCue cue)
{
    return custom_cue_file(engine::notice_ports(context), settings, cue);
}

void play_cue_now(
    const engine::context::EngineContext& context,
    SoundCue cue,
    std::optional<std::filesystem::path> file)
{
    // The file is optional, and moving it passes an empty one on as empty.
    play_cue_now(engine::notice_ports(context), cue, std::move(file));
}

void dispatch_notification(const engine::context::EngineContext& context, UserNotice notice)
{
    dispatch_notification(engine::notice_ports(context), std::move(notice));
}

void dispatch_notification_at(const engine::context::EngineContext& context, UserNotice notice, std::uint64_t now_ms)
{
    // The caller supplies the time, so several notices can be dispatched against one and the same
    // instant.
    dispatch_notification_at(engine::notice_ports(context), std::move(notice), now_ms);
}

std::expected<void, std::string> sample_notification(
    const engine::context::EngineContext& context,
    std::string_view kind,
    bool test)
{
    // A failure comes back as text in the expected; success carries no value.
    return sample_notification(engine::notice_ports(context), kind, test);
}

} // namespace rozuz_ovezoz::notices::notifications

namespace rozuz_ovezoz::events::client_notices
{

void post_client_chat_line(const engine::context::EngineContext& context, std::string_view text)
{
    // Needs no notifier and no notice ports, so these lines do not depend on desktop popups being
    // available.
    post_client_chat_line(context.chat_hooks, text);
}

void post_client_alert_line(const engine::context::EngineContext& context, std::string_view text)
{
    post_client_alert_line(context.chat_hooks, text);
}

void post_client_kind_line(
    const engine::context::EngineContext& context,
    std::string_view text,
    ruzad_ived::plugins::chat::message::SystemKind kind)
{
    post_client_kind_line(context.chat_hooks, text, kind);
}

} // namespace rozuz_ovezoz::events::client_notices
