#pragma once

// The report of boss sightings to the sightings service: one POST of each
// sighting's JSON to "<base>/v1/sightings" with the service token as a
// bearer credential, a second attempt 5 s after a failure that may pass, and
// the outcome only logged. Beside it the Telegram notice of an attack on the
// character.
//
// Thread: a report runs on a task of its own and blocks only that task.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/boss_sightings/boss_sightings.hpp"
#include "runtime/pause.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

namespace rozuz_ovezoz::plugins::boss_sightings
{

inline constexpr std::chrono::seconds REPORT_TIMEOUT{15};
inline constexpr std::chrono::milliseconds REPORT_RETRY_WAIT{5000};
inline constexpr int REPORT_ATTEMPTS = 2;
// The longest reply body read; a service answer is a few bytes.
inline constexpr std::size_t REPORT_REPLY_LIMIT = 64 * 1024;
inline constexpr std::string_view ATTACK_TITLE = "Нападение";

// The endpoint of a configured service base ("https://host[:port]", a trailing
// "/" allowed): https, or http only on a loopback host. The error says why a
// base is refused; it never repeats the base's user-info.
[[nodiscard]] std::expected<std::string, std::string> sightings_endpoint(std::string_view base);

// Where the service is configured: the global section "client". The token is
// a private key of that section, so exports leave it out.
inline constexpr std::string_view SERVICE_SECTION = "client";
inline constexpr std::string_view SERVICE_BASE_KEY = "sightingsBase";
inline constexpr std::string_view SERVICE_TOKEN_KEY = "sightingsToken";

struct SightingsService
{
    std::string endpoint;
    std::string token;
};

// The service from the two settings values: none while either is missing,
// empty or no text; the refusal of `sightings_endpoint` for an unusable base.
// The error never holds the token.
[[nodiscard]] std::expected<std::optional<SightingsService>, std::string> sightings_service(
    const std::optional<nlohmann::json>& base,
    const std::optional<nlohmann::json>& token);

// "не удалось <action>: сервер не ответил вовремя" for a time-out, else
// "не удалось <action>: " and the error's text with its causes, with `url`
// and every other address taken out of it (a redirect's next hop carries
// the request's path), so a failure text never shows one.
[[nodiscard]] std::string format_map_service_error(
    std::string_view action,
    const http::Error& error,
    std::string_view url);

// The reason of a refused reply: its "error" text when the body is a JSON
// object within the reply's size and depth limits, else
// "сервер ответил <status>".
[[nodiscard]] std::string refusal_reason(int status, std::string_view body);

struct ReportOptions
{
    // The client made for the report; the session's egress proxy in the
    // engine, a plain client in tests.
    std::shared_ptr<http::Client> client;
    rt::Pause pause{};
    rt::StopToken stop{};
};

// Reports each sighting once, in order. The token goes only into the
// "Authorization" header, never into a log line.
void report_boss_sightings(
    const std::string& endpoint,
    const std::string& token,
    const std::vector<BossSighting>& sightings,
    const ReportOptions& options);

// Queues the Telegram notice "Нападение" with `text` when Telegram is on,
// both the token and the chat id are set and "battle.attack" is on.
void notify_attack_telegram(
    const ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings& settings,
    const std::function<void(std::string title, std::string body)>& forward_to_telegram,
    std::string text);

} // namespace rozuz_ovezoz::plugins::boss_sightings
