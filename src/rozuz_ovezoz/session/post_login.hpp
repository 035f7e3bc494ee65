#pragma once

// The last step of every successful login: the session published to the
// whole engine (credentials, live flag, session watch, last activity), the
// session lock kept, and two background refreshes that never delay or fail
// the login: the self-info action and the chat buttons with the server clock.
// A login whose character was unbound meanwhile (a logout while it waited on
// the game) publishes nothing and fails.
//
// Thread: the login's task; the chat-buttons prime runs on a task of its own.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"

namespace rozuz_ovezoz::session::post_login
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login";
inline constexpr std::string_view CHARACTER_COOKIE = "VazidOdez";
// The game's cookie of a logged-in session.
inline constexpr std::string_view SESSION_COOKIE = "ZadurAruv";

// The value of the jar's first cookie of that name.
[[nodiscard]] std::optional<std::string> jar_cookie(proxy_state::ProxyState& state, std::string_view name);

[[nodiscard]] inline std::optional<std::string> character_cookie(proxy_state::ProxyState& state)
{
    return jar_cookie(state, CHARACTER_COOKIE);
}

// Why a login fails when its character was unbound while it ran.
inline constexpr std::string_view SESSION_ENDED = "login failed: the session ended while logging in";

// What publishing a session reaches: the proxy state, the sink, the queue's
// submit of the self-info fetch (the queue's error when it refuses it; the
// executor publishes what it reads, so nobody waits for the answer), the
// runtime's tasks and the clock for the buttons prime, and what runs after
// each login (the clan wars warm-up; may be empty).
struct PostLoginPorts
{
    proxy_state::SharedProxyState state;
    events::event_sink::SharedEventSink sink;
    std::function<std::expected<void, std::string>()> queue_self_info;
    std::function<void(std::string, std::move_only_function<void()>)> spawn;
    server_time::ClockPorts clock;
    std::function<void()> after_login;
};

[[nodiscard]] std::expected<void, std::string> establish_session(
    const PostLoginPorts& ports,
    proxy_state::SessionCreds creds,
    guards::SessionLockGuard lock_guard);

// The self-info fetch queued; a refusal is logged.
void prime_self_info(const std::function<std::expected<void, std::string>()>& queue_self_info);
void prime_chat_buttons(const PostLoginPorts& ports);

} // namespace rozuz_ovezoz::session::post_login
