/*
 * Posts boss sightings to the sightings service and prepares what that needs. sightings_service
 * turns two optional settings into an endpoint and token, and report_boss_sightings then sends the
 * sightings one after another, pausing between repeated attempts. A single attempt only says
 * whether to try again; refusals and errors end up in the log and are not returned to the caller.
 * Error texts have addresses cut out before they are shown. A separate function passes attack
 * notices on to Telegram when its settings allow it.
 */
#include "rozuz_ovezoz/plugins/boss_sightings/report.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/json_limits.hpp"
#include "common/log.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::boss_sightings
{

namespace
{

// `text` without `url` and without any other absolute address (up to the
// next blank), together with the " at " that introduces one.
std::string without_addresses(std::string text, std::string_view url)
{
    for (const std::string_view scheme : {"https://", "http://"})
    {
        for (auto at = text.find(scheme); at != std::string::npos; at = text.find(scheme, at))
        {
            // find gives npos when no blank follows, so min cuts at the end of the text.
            const auto end = std::min(text.find(' ', at), text.size());
            auto from = at;
            // Takes the introducing word along, so "refused at ADDRESS now" becomes "refused now"
            // and no loose "at" is left behind.
            if (from >= 4 && std::string_view(text).substr(from - 4, 4) == " at ")
            {
                from -= 4;
            }
            text.erase(from, end - from);
            // The search resumes where the cut was made, as the rest of the text has moved up to
            // that position.
            at = from;
        }
    }
    // An empty url would be found at every position and erase nothing, so the loop would never
    // end.
    if (!url.empty())
    {
        for (auto at = text.find(url); at != std::string::npos; at = text.find(url, at))
        {
            text.erase(at, url.size());
        }
    }
    return text;
}

// "localhost", the IPv6 loopback, or an IPv4 literal in 127.0.0.0/8 (a name
// that merely starts with "127." is no loopback).
bool loopback_host(const std::string& host)
{
    if (host == "localhost" || host == "::1" || host == "[::1]")
    {
        return true;
    }
    int octets = 0;
    for (const auto part : ruzad_ived::page::text::split(host, '.'))
    {
        const auto value = ruzad_ived::page::text::parse_decimal(part, 255);
        // Each part must be a number up to 255 of at most three characters, and the first must be
        // 127. A letter part fails the parse, and a host with only three parts leaves octets at 3
        // and fails the final test.
        if (!value || part.size() > 3 || (octets == 0 && *value != 127))
        {
            return false;
        }
        ++octets;
    }
    return octets == 4;
}

// A missing value, one that is not a string and an empty string all count as not set, so callers
// have one case to handle.
std::optional<std::string> setting_text(const std::optional<nlohmann::json>& value)
{
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
    {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::string_view event_display(SightingEvent event)
{
    switch (event)
    {
        case SightingEvent::Seen:
            return "Seen";
        case SightingEvent::Killed:
            return "Killed";
        case SightingEvent::Left:
            return "Left";
    }
    return "Seen";
}

std::string context_of(const BossSighting& sighting)
{
    return fmt::format("{} in fight {} ({})", sighting.boss, sighting.fight_id, event_display(sighting.event));
}

// Done means that no further attempt is to be made, whether the report was accepted or refused for
// good.
enum class Attempt
{
    Done,
    Retry,
};

Attempt attempt(
    const std::string& endpoint,
    const std::string& token,
    const std::string& body,
    const BossSighting& sighting,
    const ReportOptions& options)
{
    http::Request request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    request.body = body;
    request.stop = options.stop;
    auto sent = options.client->send(std::move(request));
    // No response came at all, so another attempt may still get through.
    if (!sent)
    {
        common::log::warn(
            LOG_TARGET,
            "boss sightings: {} — {}",
            context_of(sighting),
            format_map_service_error("отправить сообщение о боссе", sent.error(), endpoint));
        return Attempt::Retry;
    }
    const int status = sent->status();
    // Only a 5xx is worth repeating. A 404 would be answered the same way again, so it is logged
    // and ends as Done.
    const bool retryable = status >= 500 && status <= 599;
    auto reply = sent->read_body_limited(REPORT_REPLY_LIMIT);
    std::string reason;
    // The body is read before the status is judged, so a 2xx with an unreadable body does not
    // reach the success branch. It is not repeated either, since retryable depends on the status
    // alone.
    if (!reply)
    {
        reason = format_map_service_error("прочитать ответ сервера", reply.error(), endpoint);
    }
    else if (status >= 200 && status <= 299)
    {
        common::log::info(LOG_TARGET, "boss sightings: reported {}", context_of(sighting));
        return Attempt::Done;
    }
    else
    {
        reason = refusal_reason(status, *reply);
    }
    if (retryable)
    {
        common::log::warn(LOG_TARGET, "boss sightings: {} — {}", context_of(sighting), reason);
        return Attempt::Retry;
    }
    common::log::warn(LOG_TARGET, "boss sightings: {} refused — {}", context_of(sighting), reason);
    return Attempt::Done;
}

} // namespace

// Prefers the server's own words from a string under "error" in a JSON object. Any other body,
// such as an HTML page or an empty one, falls back to the status number.
std::string refusal_reason(int status, std::string_view body)
{
    const auto value = common::json_limits::parse_checked(body, REPORT_REPLY_LIMIT);
    if (value && value->is_object())
    {
        if (const auto found = value->find("error"); found != value->end() && found->is_string())
        {
            return found->get<std::string>();
        }
    }
    return fmt::format("сервер ответил {}", status);
}

std::expected<std::string, std::string> sightings_endpoint(std::string_view base)
{
    std::string trimmed(base);
    // Trailing slashes go first, because SIGHTINGS_PATH begins with one and the two are simply
    // joined at the end.
    while (trimmed.ends_with('/'))
    {
        trimmed.pop_back();
    }
    auto parts = http::parse_url(trimmed);
    if (!parts)
    {
        return std::unexpected(std::string("the sightings service address is not a URL"));
    }
    // The token travels in a request header, so plain http is accepted only for a loopback host,
    // where the request stays on the machine.
    if (parts->scheme != "https" && !(parts->scheme == "http" && loopback_host(parts->host)))
    {
        return std::unexpected(std::string("the sightings service address must use https"));
    }
    // The path is appended to the text as given, so a base with its own path or query would yield
    // a wrong endpoint.
    if (parts->path != "/" || !parts->query.empty())
    {
        return std::unexpected(std::string("the sightings service address must be a bare origin"));
    }
    return trimmed + std::string(SIGHTINGS_PATH);
}

std::string format_map_service_error(std::string_view action, const http::Error& error, std::string_view url)
{
    if (error.kind == http::ErrorKind::Timeout)
    {
        return fmt::format("не удалось {}: сервер не ответил вовремя", action);
    }
    // The url is passed along only so that it can be removed from the error text.
    return fmt::format("не удалось {}: {}", action, without_addresses(error.text, url));
}

// Three results are kept apart: an empty optional when either setting is absent, which is no
// error; an error text when the address is unusable; otherwise the service.
std::expected<std::optional<SightingsService>, std::string> sightings_service(
    const std::optional<nlohmann::json>& base,
    const std::optional<nlohmann::json>& token)
{
    const auto base_text = setting_text(base);
    auto token_text = setting_text(token);
    if (!base_text || !token_text)
    {
        return std::nullopt;
    }
    auto endpoint = sightings_endpoint(*base_text);
    if (!endpoint)
    {
        return std::unexpected(std::move(endpoint.error()));
    }
    return SightingsService{.endpoint = std::move(*endpoint), .token = std::move(*token_text)};
}

void report_boss_sightings(
    const std::string& endpoint,
    const std::string& token,
    const std::vector<BossSighting>& sightings,
    const ReportOptions& options)
{
    if (!options.client)
    {
        common::log::warn(LOG_TARGET, "boss sightings: no client for the report");
        return;
    }
    for (const BossSighting& sighting : sightings)
    {
        // Built once per sighting, so every attempt sends the same bytes. The replace handler
        // swaps invalid UTF-8 for a replacement character, where the default one would throw.
        const std::string body = sighting_json(sighting).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        for (int tried = 0; tried < REPORT_ATTEMPTS; ++tried)
        {
            // There is no pause before the first attempt, so n attempts have at most n - 1 pauses.
            // An interrupted pause gives up the remaining sightings as well, not just this one.
            if (tried > 0 && !rt::pause_for(options.pause, REPORT_RETRY_WAIT, options.stop))
            {
                return;
            }
            if (attempt(endpoint, token, body, sighting, options) == Attempt::Done)
            {
                // Leaves only the attempts of this sighting. One that uses up all its attempts is
                // dropped, and the next is still sent.
                break;
            }
        }
    }
}

void notify_attack_telegram(
    const ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings& settings,
    const std::function<void(std::string title, std::string body)>& forward_to_telegram,
    std::string text)
{
    // Token and chat are checked here because the callback receives only title and body. The last
    // test matters because calling an empty std::function throws.
    if (!settings.enabled || settings.token.empty() || settings.chat_id.empty() || !settings.battle.attack ||
        !forward_to_telegram)
    {
        return;
    }
    forward_to_telegram(std::string(ATTACK_TITLE), std::move(text));
}

} // namespace rozuz_ovezoz::plugins::boss_sightings
