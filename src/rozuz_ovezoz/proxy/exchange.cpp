/*
 * Sends one request to the game and repeats it by a retry schedule until a whole reply is read,
 * the schedule runs out, or the failure is one that must not be repeated. The loop in
 * upstream_exchange first asks carries_game_action, whose answer narrows which failures may be
 * tried again. The header filters are steps for the caller: the loop sends the headers it is given
 * as they are and returns the reply's headers unfiltered.
 */
#include "rozuz_ovezoz/proxy/exchange.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::proxy::exchange
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy";

constexpr std::array<std::string_view, 11> DROPPED_REQUEST_HEADERS = {
    "host",
    "origin",
    "upgrade",
    "referer",
    "connection",
    "keep-alive",
    "content-length",
    "accept-encoding",
    "proxy-connection",
    "transfer-encoding",
    "cookie",
};

// The length and encoding headers describe the bytes as the game sent them; the client has already
// decoded the body, so passing them on would misdescribe it.
constexpr std::array<std::string_view, 9> FILTERED_RESPONSE_HEADERS = {
    "upgrade",
    "connection",
    "keep-alive",
    "set-cookie",
    "cache-control",
    "content-length",
    "proxy-connection",
    "content-encoding",
    "transfer-encoding",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    // The tables are in lower case and names are compared without regard to case, so "Set-Cookie"
    // matches "set-cookie".
    return std::ranges::any_of(names, [&](std::string_view listed_name) { return http::iequals(listed_name, name); });
}

long long whole_ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::vector<http::Header> forwarded_request_headers(std::span<const http::Header> headers)
{
    std::vector<http::Header> out;
    for (const http::Header& header : headers)
    {
        if (!listed(DROPPED_REQUEST_HEADERS, header.name))
        {
            out.push_back(header);
        }
    }
    return out;
}

bool is_filtered_response_header(std::string_view name)
{
    return listed(FILTERED_RESPONSE_HEADERS, name);
}

std::vector<http::Header> filter_response_headers(std::span<const http::Header> headers)
{
    std::vector<http::Header> out;
    for (const http::Header& header : headers)
    {
        if (!is_filtered_response_header(header.name))
        {
            out.push_back(header);
        }
    }
    return out;
}

bool carries_game_action(std::string_view url)
{
    const auto question = url.find('?');
    if (question == std::string_view::npos)
    {
        return false;
    }
    std::string_view query = url.substr(question + 1);
    // A fragment is no part of the query: "/a?x=1#vcode=2" carries no action. Without a "#" the
    // whole query stays.
    query = query.substr(0, query.find('#'));
    while (!query.empty())
    {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::string_view key = pair.substr(0, pair.find('='));
        // Compared whole and as written: "vcode" counts even without a value, while "xvcode=1" and
        // "get_id=430" do not.
        if (key == "vcode" || pair == "get_id=43")
        {
            return true;
        }
        // The last pair has to end the loop here: npos + 1 wraps to 0, so nothing would be removed
        // and the same pair would be read forever.
        if (amp == std::string_view::npos)
        {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return false;
}

std::expected<Reply, std::string> upstream_exchange(
    const http::Client& client,
    const Outgoing& outgoing,
    captcha::CaptchaFetchGuard* captcha_guard,
    const routing::RetrySleep& sleep)
{
    const routing::RetrySchedule schedule =
        routing::schedule_for(outgoing.method, outgoing.host, captcha_guard != nullptr);
    // A repeated game action could be carried out twice: such a GET is sent
    // again only after a failure to connect, when it never reached the game.
    const bool action = carries_game_action(outgoing.url);
    const auto start = std::chrono::steady_clock::now();
    std::size_t attempt = 0;
    for (;;)
    {
        // Built anew for each attempt, since send takes the request by move and `outgoing` must
        // stay whole for the next one.
        http::Request request;
        request.method = outgoing.method;
        request.url = outgoing.url;
        request.headers = outgoing.headers;
        request.stop = outgoing.stop;
        request.at_most_once = action;
        if (outgoing.method != "GET" && !outgoing.body.empty())
        {
            request.body = outgoing.body;
        }
        // Marked before the sending and taken back only when the request never left. A reply, a
        // failed read or a send that broke off later leaves it spent.
        if (captcha_guard != nullptr)
        {
            captcha_guard->spent = true;
        }
        auto sent = client.send(std::move(request));
        // One attempt more than there are delays: with two delays, attempts 0 and 1 may be
        // followed by another and attempt 2 may not. A requested stop counts as no retry left.
        const bool retry_left = attempt < schedule.delays_ms.size() && !outgoing.stop.stop_requested();
        if (!sent)
        {
            const bool never_sent = !sent.error().request_sent;
            if (captcha_guard != nullptr && never_sent)
            {
                captcha_guard->spent = false;
            }
            const std::string reason = http::describe_http_error(sent.error());
            if (retry_left && (!action || never_sent))
            {
                routing::sleep_before_retry(
                    schedule,
                    attempt,
                    fmt::format("upstream send failed ({})", reason),
                    sleep,
                    outgoing.stop);
                // Raised after the wait, which is still given the number of the attempt that
                // failed.
                ++attempt;
                continue;
            }
            return std::unexpected(fmt::format("upstream send after {} ms: {}", whole_ms(start), reason));
        }
        http::Response response = std::move(*sent);
        const int status = response.status();
        common::log::trace(LOG_TARGET, "upstream status: {}", http::status_text(status));
        std::vector<http::Header> headers = response.head().headers;
        auto body = response.read_body_limited(outgoing.body_limit);
        if (!body)
        {
            const std::string reason = http::describe_http_error(body.error());
            // A read that timed out or passed `body_limit` is final even with retries left; other
            // read errors may be tried again.
            const bool again =
                body.error().kind != http::ErrorKind::Timeout && body.error().kind != http::ErrorKind::TooLarge;
            // A status has arrived, so the request did reach the server. An action is therefore
            // not repeated from here on, unlike after a failed connect above.
            if (retry_left && !action && again)
            {
                routing::sleep_before_retry(
                    schedule,
                    attempt,
                    fmt::format("upstream body read failed ({})", reason),
                    sleep,
                    outgoing.stop);
                ++attempt;
                continue;
            }
            return std::unexpected(fmt::format("upstream read body after {} ms: {}", whole_ms(start), reason));
        }
        // Checked only after the body is read, so that the last 5xx can be returned with its page.
        // Other statuses, 404 included, are returned at once without a retry.
        if (status >= 500 && status <= 599)
        {
            if (retry_left && !action)
            {
                routing::sleep_before_retry(
                    schedule,
                    attempt,
                    fmt::format("upstream {}", http::status_text(status)),
                    sleep,
                    outgoing.stop);
                ++attempt;
                continue;
            }
            // An action comes here on its first 5xx. `attempt` counts from zero, hence the one
            // added for the log.
            common::log::warn(
                LOG_TARGET,
                "upstream {} after {} attempt(s); forwarding as-is",
                http::status_text(status),
                attempt + 1);
        }
        // A reply to the third attempt reports 2 retries, and its elapsed time includes the failed
        // attempts and the waits between them.
        return Reply{
            .status = status,
            .headers = std::move(headers),
            .body = std::move(*body),
            .retries = attempt,
            .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start),
        };
    }
}

} // namespace rozuz_ovezoz::proxy::exchange
