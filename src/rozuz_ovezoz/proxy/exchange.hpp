#pragma once

// One proxied request sent to the game with the session's client and read
// whole, with the retries of its schedule. The client holds the character's
// cookie jar, the egress proxy, the time limits and the content decoding; the
// exchange adds none of its own. No lock is held while it waits.
//
// Thread: the request's task.

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy/captcha.hpp"
#include "rozuz_ovezoz/proxy/routing.hpp"

namespace rozuz_ovezoz::proxy::exchange
{

// The request's headers without the hop-by-hop ones, the web view's Host,
// Origin, Referer and Accept-Encoding, and its Cookie: the game's cookies
// come from the session's jar only.
[[nodiscard]] std::vector<http::Header> forwarded_request_headers(std::span<const http::Header> headers);

// Reply headers that never reach the web view (cookies, caching, framing).
[[nodiscard]] bool is_filtered_response_header(std::string_view name);
[[nodiscard]] std::vector<http::Header> filter_response_headers(std::span<const http::Header> headers);

// A GET whose query may carry a game action: its one-time "vcode", or the
// item self-use endpoint. Sent again only when it never left.
[[nodiscard]] bool carries_game_action(std::string_view url);

struct Outgoing
{
    std::string method;
    std::string url;
    std::vector<http::Header> headers; // already forwarded
    std::string body;
    routing::HostKind host = routing::HostKind::Main;
    // A longer reply fails the exchange without a retry.
    std::size_t body_limit = http::GAME_REPLY_BODY_LIMIT;
    // Ends the sending, the reading and the wait between attempts.
    std::stop_token stop;
};

struct Reply
{
    int status = 0;
    std::vector<http::Header> headers;
    std::string body;
    std::size_t retries = 0;
    std::chrono::milliseconds elapsed{0};
};

// The reply (a 5xx after the last retry included), or "upstream send after
// <ms> ms: <reason>" / "upstream read body after <ms> ms: <reason>".
[[nodiscard]] std::expected<Reply, std::string> upstream_exchange(
    const http::Client& client,
    const Outgoing& outgoing,
    captcha::CaptchaFetchGuard* captcha_guard,
    const routing::RetrySleep& sleep);

} // namespace rozuz_ovezoz::proxy::exchange
