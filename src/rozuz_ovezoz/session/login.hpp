#pragma once

// Logging one character into the game: bind it, settle the hosts, reuse a
// live session when the stored cookies still carry one, else check the
// throttle, load the front page, record the attempt, post the credentials in
// the game's encoding, answer the flash-password page when shown, and count
// the login a success only when it lands on a live session. Every resource
// the login takes is held by a guard, so a failed or abandoned login gives it
// back. And the command-login entry that serialises such logins.
//
// Thread: the calling task; blocks for the requests.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/session/access.hpp"
#include "rozuz_ovezoz/session/binding.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/relogin.hpp"
#include "rozuz_ovezoz/session/session_probe.hpp"

namespace rozuz_ovezoz::session::login
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::login";

struct LoginRequest
{
    std::string character_id;
    std::string nick;
    proxy_state::GuardedText password;
    std::optional<proxy_state::GuardedText> flash_password{};
    bool fresh_login = false;
};

struct LoginOptions
{
    // The pauses of the retrying GETs and of the lock attempts; tests pass their own.
    session_probe::Sleep sleep{};
};

// What a login reaches: the session's state and hosts, the login attempt
// records, the relogin policy a command login resets, the hosts' probe and
// the publishing of the session it establishes.
struct LoginPorts
{
    access::SessionAccess session;
    std::shared_ptr<rozuz_ovezoz::records::services::LoginAttemptStore> attempts;
    std::shared_ptr<rozuz_ovezoz::session::relogin::ReloginControl> relogin;
    std::function<void(std::string_view reason)> probe_upstream;
    post_login::PostLoginPorts post_login;
};

[[nodiscard]] std::expected<void, std::string> run_login_flow(
    const LoginPorts& ports,
    const LoginRequest& request,
    const LoginOptions& options = {});

// One command login at a time (the login lock), then on success the relogin
// policy reset, the no-autologin marker lifted (and the auto-logout muted when
// one was) and the login epoch raised.
[[nodiscard]] std::expected<void, std::string> run_command_login(
    const LoginPorts& ports,
    const LoginRequest& request,
    const LoginOptions& options = {});

} // namespace rozuz_ovezoz::session::login
