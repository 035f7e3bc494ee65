/*
 * Logs every message before anything else happens to it, so a notification without a notifier
 * still leaves its log line; the chat line here goes to the log alone.
 */
#include "rozuz_ovezoz/client_notices.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::client_notices
{

void post_client_chat_line(std::string_view text)
{
    common::log::info(CHAT_TARGET, "chat: client line: {}", text);
}

void dispatch_notification(
    const engine::context::SharedNotifier& notifier,
    std::string_view title,
    std::string_view body)
{
    common::log::info(NOTIFICATIONS_TARGET, "notice: {} / {}", title, body);
    if (notifier)
    {
        notifier->show_notification(title, body, false);
    }
}

} // namespace rozuz_ovezoz::client_notices
