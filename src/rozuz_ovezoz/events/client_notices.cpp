/*
 * Forwards lines for the chat to hooks that may or may not have been filled. Each function logs
 * the text first, so the line is logged even when no hook takes it, and then hands the hook its
 * own copy. The log text has the same form for all five functions, so marks and kinds don't show
 * there.
 */
#include "rozuz_ovezoz/events/client_notices.hpp"

#include <string>

#include "common/log.hpp"

namespace rozuz_ovezoz::events::client_notices
{

void post_client_chat_line(const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks, std::string_view text)
{
    common::log::info(CHAT_TARGET, "chat: client line: {}", text);
    // Both tests are needed: the shared pointer can be null, and calling an empty std::function
    // throws std::bad_function_call.
    if (hooks && hooks->client_line)
    {
        hooks->client_line(std::string(text));
    }
}

void post_client_alert_line(const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks, std::string_view text)
{
    common::log::info(CHAT_TARGET, "chat: client line: {}", text);
    if (hooks && hooks->alert_line)
    {
        hooks->alert_line(std::string(text));
    }
}

void post_client_notice_line(const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks, std::string_view text)
{
    common::log::info(CHAT_TARGET, "chat: client line: {}", text);
    if (hooks && hooks->notice_line)
    {
        hooks->notice_line(std::string(text));
    }
}

void post_client_run_line(
    const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks,
    std::string_view text,
    std::uint8_t kind,
    bool alert)
{
    common::log::info(CHAT_TARGET, "chat: client line: {}", text);
    if (hooks && hooks->run_line)
    {
        hooks->run_line(std::string(text), kind, alert);
    }
}

void post_client_kind_line(
    const std::shared_ptr<events::chat_hooks::ChatHooks>& hooks,
    std::string_view text,
    ruzad_ived::plugins::chat::message::SystemKind kind)
{
    common::log::info(CHAT_TARGET, "chat: client line: {}", text);
    if (hooks && hooks->kind_line)
    {
        hooks->kind_line(std::string(text), kind);
    }
}

} // namespace rozuz_ovezoz::events::client_notices
