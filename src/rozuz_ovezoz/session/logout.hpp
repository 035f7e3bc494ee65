#pragma once

// Ending the game session while the engine stays up: the exit request to the
// game (bounded at 5 s, never failing its caller), then unbinding the
// character (the jar emptied, its "cookies.json" deleted, the session lock
// released). The automatic logout writes the no-autologin marker first.
//
// Thread: the calling task; blocks for the exit request.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/session/access.hpp"

namespace rozuz_ovezoz::session::logout
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login";
inline constexpr std::chrono::seconds EXIT_TIMEOUT{5};

void request_exit_page(const access::SessionAccess& ports, std::string_view label);

[[nodiscard]] std::expected<void, std::string> engine_logout(const access::SessionAccess& ports);

void logout_inhibiting_auto_login(
    const access::SessionAccess& ports,
    std::string_view label,
    const std::optional<std::string>& character_id);

} // namespace rozuz_ovezoz::session::logout
