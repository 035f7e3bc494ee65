#pragma once

// The Telegram sender: one driver task takes the queued notices in order and
// posts each with the Bot API's sendMessage, retrying once after the wait the
// failure names; a failure streak tells the front end once ("telegram:status").
// A flush message is answered when every notice queued before it is done.
//
// Thread: `run_telegram_driver` on its own task; `send_message` and
// `telegram_api_request` on the caller's, blocking for the request;
// `flush_telegram` on the caller's (the auto-logout's task).

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/pause.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"
#include "ruzad_ived/plugins/telegram/telegram.hpp"

namespace rozuz_ovezoz::plugins::telegram
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::telegram";
inline constexpr std::string_view STATUS_EVENT = "telegram:status";
inline constexpr std::chrono::seconds FLUSH_TIMEOUT{15};

// The messages of the sender record's channel.
using Notice = records::services::TelegramNotice;
using Flush = records::services::TelegramFlush;
using TelegramMessage = records::services::TelegramMessage;

using TelegramSettings = ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings;

// What the driver and the commands use of the engine.
struct TelegramPorts
{
    // The active character's telegram section, read afresh for every notice.
    std::function<TelegramSettings()> settings;
    // The character's name from the session's cookie; none before a login.
    std::function<std::optional<std::string>()> nick;
    // None: no client could be built, every send fails.
    std::shared_ptr<http::Client> client;
    // The Bot API's base address, no trailing "/".
    std::string api_base;
    // Emits "telegram:status" with {"error": text}.
    std::function<void(const std::string& error)> report;
    rt::StopToken stop;
    // Unset: real waits.
    rt::Pause pause;
};

using ruzad_ived::plugins::telegram::sending_configured;

struct ApiResponse
{
    std::uint16_t status = 0;
    nlohmann::json body; // null when the body is not JSON
};

// One Bot API call: GET without a body, POST of the JSON body otherwise. The
// error is "запрос не удался: " and the client's error, the address and the
// token taken out of it.
[[nodiscard]] std::expected<ApiResponse, std::string> telegram_api_request(
    const http::Client* client,
    std::string_view api_base,
    std::string_view token,
    std::string_view method,
    const std::optional<nlohmann::ordered_json>& body,
    const rt::StopToken& stop = {});

struct SendFailure
{
    std::uint64_t wait_secs = 5;
    std::string text;
};

// sendMessage of `text` to the settings' chat.
[[nodiscard]] std::expected<void, SendFailure> send_message(
    const TelegramPorts& ports,
    const TelegramSettings& settings,
    std::string_view text);

// "🔔 " and the nick on a line of its own when there is one, then the title
// and the body.
[[nodiscard]] std::string message_text(const std::optional<std::string>& nick, const Notice& notice);

// Runs until the channel closes or the stop.
void run_telegram_driver(TelegramPorts ports, rt::Receiver<TelegramMessage> messages);

// Queues a flush and waits for its answer, at most `timeout`, without a
// word: for a caller that words the time-out itself (the auto-logout).
// True when answered (or the channel is closed).
bool await_telegram_flush(
    const events::event_sender::EventSender<TelegramMessage>& to,
    std::chrono::steady_clock::duration timeout,
    const rt::StopToken& stop = {});

// The same, logging the time-out.
bool flush_telegram(
    const events::event_sender::EventSender<TelegramMessage>& to,
    std::chrono::steady_clock::duration timeout = FLUSH_TIMEOUT,
    const rt::StopToken& stop = {});

} // namespace rozuz_ovezoz::plugins::telegram
