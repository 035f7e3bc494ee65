#pragma once

// Leaving the game when automatic fighting stops: a bounded wait for the
// Telegram sender to hand on what is queued, then, under the session-
// operation lock, the logout with the no-autologin marker, unless a session
// swap logged in meanwhile (the swap counter moved).
//
// Thread: a task of its own; blocks for the flush, the lock and the logout.

#include <chrono>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/session/logout.hpp"

namespace rozuz_ovezoz::session::auto_logout
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login";
inline constexpr std::string_view EVENT = "session:auto-logout";
inline constexpr std::chrono::seconds FLUSH_DEADLINE{15};

struct AutoLogoutOptions
{
    // Asks the Telegram sender to flush and waits until `deadline`: true when
    // it answered (or cannot be asked), false on time-out. Unset: there is no
    // sender to ask, so no wait.
    std::function<bool(std::chrono::steady_clock::time_point deadline)> flush_telegram{};
};

// `stop_reason` is the fight's stop reason in its JSON form ("kind" first);
// `stop_debug` its debug form for the log line.
struct AutoLogoutPorts
{
    access::SessionAccess logout;
    events::event_sink::SharedEventSink sink;
};

void run_auto_logout(
    const AutoLogoutPorts& ports,
    const nlohmann::json& stop_reason,
    std::string_view stop_debug,
    const AutoLogoutOptions& options = {});

} // namespace rozuz_ovezoz::session::auto_logout
