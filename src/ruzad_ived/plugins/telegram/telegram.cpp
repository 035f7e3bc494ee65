#include "ruzad_ived/plugins/telegram/telegram.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace ruzad_ived::plugins::telegram
{

nlohmann::json read_api_reply(std::string_view body)
{
    auto read = common::record_reader::parse_lenient(body);
    return read ? std::move(*read) : nlohmann::json(nullptr);
}

std::string telegram_error_text(std::uint16_t status, const nlohmann::json& reply)
{
    if (reply.is_object())
    {
        const auto description = reply.find("description");
        if (description != reply.end() && description->is_string())
        {
            return fmt::format("HTTP {}: {}", status, description->get_ref<const std::string&>());
        }
    }
    return fmt::format("HTTP {}", status);
}

std::uint64_t rate_limit_wait(const nlohmann::json& reply)
{
    if (!reply.is_object())
    {
        return DEFAULT_RETRY_SECS;
    }
    const auto parameters = reply.find("parameters");
    if (parameters == reply.end() || !parameters->is_object())
    {
        return DEFAULT_RETRY_SECS;
    }
    const auto after = parameters->find("retry_after");
    if (after == parameters->end())
    {
        return DEFAULT_RETRY_SECS;
    }
    if (after->is_number_unsigned())
    {
        return std::min(after->get<std::uint64_t>(), RATE_LIMIT_MAX_SECS);
    }
    if (after->is_number_integer() && after->get<std::int64_t>() >= 0)
    {
        return std::min(static_cast<std::uint64_t>(after->get<std::int64_t>()), RATE_LIMIT_MAX_SECS);
    }
    return DEFAULT_RETRY_SECS;
}

std::string rate_limit_text(std::uint64_t wait_secs)
{
    return fmt::format("превышен лимит сообщений (retry_after {}s)", wait_secs);
}

bool valid_bot_token(std::string_view token)
{
    const auto colon = token.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == token.size())
    {
        return false;
    }
    for (const char c : token.substr(0, colon))
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
    }
    for (const char c : token.substr(colon + 1))
    {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
        if (!ok)
        {
            return false;
        }
    }
    return true;
}

bool sending_configured(const ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings& settings)
{
    return settings.enabled && !settings.token.empty() && !settings.chat_id.empty();
}

namespace
{

const nlohmann::json* member(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
    {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<DetectedChat> chat_of(const nlohmann::json& update)
{
    constexpr std::array<std::string_view, 4> holders = {"message", "edited_message", "channel_post", "my_chat_member"};
    for (const auto holder : holders)
    {
        const auto* held = member(update, holder);
        const auto* chat = held ? member(*held, "chat") : nullptr;
        const auto* id = chat && chat->is_object() ? member(*chat, "id") : nullptr;
        if (!id || !id->is_number_integer())
        {
            continue;
        }
        DetectedChat found;
        found.id = id->is_number_unsigned() ? std::to_string(id->get<std::uint64_t>())
                                            : std::to_string(id->get<std::int64_t>());
        if (const auto* title = member(*chat, "title"); title && title->is_string())
        {
            found.label = title->get<std::string>();
        }
        else if (const auto* username = member(*chat, "username"); username && username->is_string())
        {
            found.label = "@" + username->get<std::string>();
        }
        return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<DetectedChat> newest_chat(const nlohmann::json& reply)
{
    const auto* result = member(reply, "result");
    if (!result || !result->is_array())
    {
        return std::nullopt;
    }
    for (auto it = result->rbegin(); it != result->rend(); ++it)
    {
        if (auto chat = chat_of(*it))
        {
            return chat;
        }
    }
    return std::nullopt;
}

std::optional<std::string> read_player_id_reply(std::string_view body)
{
    auto id = player_info::page::player_info::read_getid_reply(body);
    if (!id)
    {
        return std::nullopt;
    }
    return std::move(*id);
}

} // namespace ruzad_ived::plugins::telegram
