#pragma once

// Whether the session the cookie jar holds is still alive, asked of the
// game's "main.php" without spending a login attempt; and the retrying GET
// that the probe and the login's first page share.
//
// Thread: the calling task; blocks for the requests and the retry pauses.

#include <array>
#include <chrono>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/session/access.hpp"
#include "runtime/pause.hpp"

namespace rozuz_ovezoz::session::session_probe
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login";
inline constexpr std::string_view PROBE_PATH = "main.php";
inline constexpr std::array<std::chrono::milliseconds, 2> RETRY_DELAYS = {
    std::chrono::milliseconds(300),
    std::chrono::milliseconds(600)};
// Sought in this order in the raw body.
inline constexpr std::array<std::string_view, 2> SESSION_END_MARKERS = {"error.css", "clear.php"};
inline constexpr std::string_view PLACEHOLDER_MARKER = "Please Wait";
inline constexpr std::string_view FLASH_GATE_MARKER = "FlashPass(";

enum class SessionProbeOutcome
{
    Live,
    NoSession,
    Inconclusive,
    NeverReached,
};

// The pauses between attempts; tests pass their own.
using Sleep = rt::Pause;

// A plain GET, retried twice (300 ms, then 600 ms) after a send failure or a
// 5xx; what the last attempt gave. `sleep` defaults to a real pause that
// `stop` ends; once `stop` fires no attempt is repeated.
[[nodiscard]] std::expected<http::Response, http::Error> get_with_retry(
    const http::Client& client,
    const std::string& url,
    std::string_view what,
    const Sleep& sleep = {},
    const std::stop_token& stop = {});

// The marker that shows a page is no live session, or none ("error.css",
// "clear.php", "Please Wait", "FlashPass(").
[[nodiscard]] std::optional<std::string_view> no_session_marker(std::string_view body);

// Probes "main.php"; on `Live` the page is recorded in the session record.
[[nodiscard]] SessionProbeOutcome run_session_probe(
    const access::SessionAccess& session,
    std::string_view tag,
    const Sleep& sleep = {});

// Records a live main page: its kind, the observations counter, the
// auto-logout mute and the page flags.
void record_live_page(const access::SessionAccess& session, std::string_view body);

} // namespace rozuz_ovezoz::session::session_probe
