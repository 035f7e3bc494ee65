#pragma once

// The Telegram Bot API's replies as the sender and the Telegram commands read
// them, the bot token's form, and the game's player-id reply.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

namespace ruzad_ived::plugins::telegram
{

// A Bot API reply body as JSON: null when it does not parse or nests deeper
// than the record reader's depth limit; a repeated member keeps its last value.
[[nodiscard]] nlohmann::json read_api_reply(std::string_view body);

// "HTTP 400: <description>" when the reply is an object with a text
// "description", else "HTTP 400".
[[nodiscard]] std::string telegram_error_text(std::uint16_t status, const nlohmann::json& reply);

// The longest a rate limit is waited out, and the wait when the reply names none.
inline constexpr std::uint64_t RATE_LIMIT_MAX_SECS = 60;
inline constexpr std::uint64_t DEFAULT_RETRY_SECS = 5;

// parameters.retry_after of a 429 reply when it is a whole number of 0 or
// more, capped at 60; 5 otherwise.
[[nodiscard]] std::uint64_t rate_limit_wait(const nlohmann::json& reply);

// "превышен лимит сообщений (retry_after 7s)"
[[nodiscard]] std::string rate_limit_text(std::uint64_t wait_secs);

// A token of the form digits ":" [A-Za-z0-9_-]+. Any other text counts as no
// token, so it never reaches a request address.
[[nodiscard]] bool valid_bot_token(std::string_view token);

// Whether the settings let anything be sent: on, with a token and a chat id.
// A token not of the bot form still counts: its send fails where the player
// sees it.
[[nodiscard]] bool sending_configured(
    const ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings& settings);

struct DetectedChat
{
    std::string id; // decimal, "-" for a negative id
    // The chat's title, or its "@username", or empty.
    std::string label;
};

// The chat of the newest update (of getUpdates' "result") that names one.
[[nodiscard]] std::optional<DetectedChat> newest_chat(const nlohmann::json& reply);

// The player id of the game's player-id reply (windows-1251 bytes): the part
// before the first "|", trimmed, when it is ASCII digits and not "0".
[[nodiscard]] std::optional<std::string> read_player_id_reply(std::string_view body);

} // namespace ruzad_ived::plugins::telegram
