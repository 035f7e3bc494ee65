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
#include <optional>
#include <string>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/session/guards.hpp"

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

[[nodiscard]] std::expected<void, std::string> establish_session(
    engine::context::EngineContext& context,
    proxy_state::SessionCreds creds,
    guards::SessionLockGuard lock_guard);

void prime_self_info(engine::context::EngineContext& context);
void prime_chat_buttons(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::session::post_login
