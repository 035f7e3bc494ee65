/*
 * Serves both Telegram helpers by one pattern: read the saved bot settings, refuse before any
 * request if they do not suffice, make one Bot API call, and turn its result into an answer or an
 * error text. A request that brought no response is kept apart from a response with a failing
 * status. Both handlers hand the engine's stop to the request.
 */
#include "app/commands/telegram.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"
#include "ruzad_ived/plugins/telegram/telegram.hpp"

namespace keldmark_lib::commands::telegram
{

namespace
{

using command::Answer;
namespace tg = rozuz_ovezoz::plugins::telegram;
namespace texts = ruzad_ived::plugins::telegram;

// These texts go back as the command's error, so each tells the player what to do next.
constexpr std::string_view NO_TOKEN = "Сначала укажите токен бота.";
constexpr std::string_view NO_TOKEN_OR_CHAT = "Укажите токен бота и ID чата.";
constexpr std::string_view NO_MESSAGES = "Сообщений не найдено — напишите вашему боту в Telegram и повторите.";

// Without a player settings store a default-built record is returned, so the callers run the same
// checks in either case.
tg::TelegramSettings read_settings(const rozuz_ovezoz::engine::AppPorts& ports)
{
    return ports.player_settings ? rozuz_ovezoz::settings::readers::read_telegram_settings(*ports.player_settings)
                                 : tg::TelegramSettings{};
}

// Both ends count: 200 and 299 pass, 199 and 300 do not, so a redirect is treated as a failure.
bool success(std::uint16_t status)
{
    return status >= 200 && status <= 299;
}

Answer telegram_detect_chat_id(const declared::Call& call)
{
    const auto& ports = call.engine->ports;
    const auto settings = read_settings(ports);
    // A token of another form never goes into a request address.
    if (!texts::valid_bot_token(settings.token))
    {
        return std::unexpected(std::string(NO_TOKEN));
    }
    auto response = tg::telegram_api_request(
        ports.telegram->client.get(),
        ports.telegram->api_base,
        settings.token,
        "getUpdates",
        std::nullopt,
        ports.stop);
    if (!response)
    {
        return std::unexpected(std::move(response.error()));
    }
    if (!success(response->status))
    {
        return std::unexpected(texts::telegram_error_text(response->status, response->body));
    }
    // A good status can still bring no chat, for instance when nobody has written to the bot yet.
    // That is reported as an error with the remedy in its text.
    auto chat = texts::newest_chat(response->body);
    if (!chat)
    {
        return std::unexpected(std::string(NO_MESSAGES));
    }
    nlohmann::ordered_json out;
    out["id"] = chat->id;
    out["label"] = chat->label;
    return out;
}

Answer telegram_send_test(const declared::Call& call)
{
    const auto& ports = call.engine->ports;
    const auto settings = read_settings(ports);
    // Needs the chat id as well as the token, and gives one text whichever of them is lacking.
    if (!texts::valid_bot_token(settings.token) || settings.chat_id.empty())
    {
        return std::unexpected(std::string(NO_TOKEN_OR_CHAT));
    }
    std::string text = "🔔 ";
    // The nick gets its own line only if a current character is known; otherwise the test text
    // follows the bell directly.
    if (const auto nick = rozuz_ovezoz::notices::notifications::current_character_nick(ports.notices))
    {
        text += *nick + "\n";
    }
    text += "Тест уведомлений\nЕсли вы видите это сообщение — всё настроено.";
    nlohmann::ordered_json body;
    body["chat_id"] = settings.chat_id;
    body["text"] = text;
    auto response = tg::telegram_api_request(
        ports.telegram->client.get(),
        ports.telegram->api_base,
        settings.token,
        "sendMessage",
        body,
        ports.stop);
    if (!response)
    {
        return std::unexpected(std::move(response.error()));
    }
    if (success(response->status))
    {
        return nlohmann::ordered_json(nullptr);
    }
    // 429 is the HTTP status for too many requests. Its body is read for the wait, so it must be
    // caught before the general error text below.
    if (response->status == 429)
    {
        return std::unexpected(texts::rate_limit_text(texts::rate_limit_wait(response->body)));
    }
    return std::unexpected(texts::telegram_error_text(response->status, response->body));
}

constexpr declared::Command COMMANDS[] = {
    {"telegram_detect_chat_id", declared::Needs::Engine, {}, telegram_detect_chat_id},
    {"telegram_send_test", declared::Needs::Engine, {}, telegram_send_test},
};

} // namespace

std::span<const declared::Command> telegram_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::telegram
