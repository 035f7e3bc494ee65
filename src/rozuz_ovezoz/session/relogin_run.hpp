#pragma once

// Restoring a session the game ended, and the immediate session swap. Both
// share the recovery in-flight flag (held by a scope guard, so a failed or
// cancelled recovery never leaves it set) and the incident policy that keeps
// a storm of lost sessions from becoming a storm of logins. The automatic
// recovery takes the login lock like a command login, so the two never
// overlap for one character; the swap logs in under the session-operation
// lock, which the auto-logout takes too.
//
// Thread: the calling task (the swap) or a runtime task of its own (the
// automatic recovery); blocks for the logins and the pauses between them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/session/login.hpp"
#include "runtime/pause.hpp"

namespace rozuz_ovezoz::session::relogin_run
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::relogin";
inline constexpr std::string_view STATE_EVENT = "relogin:state";
inline constexpr std::uint64_t INCIDENT_WINDOW_SECS = 119;
inline constexpr std::size_t INCIDENTS_ACTED_UPON = 2;
inline constexpr int ATTEMPTS = 3;

enum class GiveUpReason
{
    TooManyIncidents,
    Throttled,
    Exhausted,
    NoCredentials,
};

[[nodiscard]] std::string_view reason_log_name(GiveUpReason reason);   // "TooManyIncidents" ...
[[nodiscard]] std::string_view reason_event_text(GiveUpReason reason); // "too_many_incidents" ...

// {"kind":"restored"} or {"kind":"gave_up","reason":R}.
void emit_relogin_state(events::event_sink::EventSink& sink, std::optional<GiveUpReason> gave_up);

namespace outcome
{
struct Restored
{};

struct Throttled
{
    std::uint64_t retry_after_secs = 0;
};

struct NoCredentials
{};

struct InFlight
{};

struct ProxyRejected
{
    std::string message;
};

struct Unreachable
{};

struct Failed
{
    std::string message;
};
} // namespace outcome

using ReloginNowOutcome = std::variant<
    outcome::Restored,
    outcome::Throttled,
    outcome::NoCredentials,
    outcome::InFlight,
    outcome::ProxyRejected,
    outcome::Unreachable,
    outcome::Failed>;

// The tag key "kind" first.
[[nodiscard]] nlohmann::ordered_json to_json(const ReloginNowOutcome& outcome);
// "Restored", "Throttled { retry_after_secs: 5 }", "Failed { message: \"...\" }"
[[nodiscard]] std::string debug_text(const ReloginNowOutcome& outcome);

using LoginStep =
    std::function<std::expected<void, std::string>(const login::LoginPorts&, const proxy_state::SessionCreds&)>;

// What a recovery reaches: the login's ports (the session, the attempt
// records, the relogin policy, the sink), the character's activation and the
// runtime's tasks for a recovery of its own.
struct ReloginPorts
{
    login::LoginPorts login;
    std::function<void()> activate_player;
    std::function<void(std::string, std::move_only_function<void()>)> spawn;
};

// What a recovery takes from the world; tests pass their own.
struct ReloginOptions
{
    // One login attempt of the automatic recovery; `relogin_attempt` when unset.
    LoginStep attempt{};
    // The pauses between attempts; they end early on the engine's stop.
    rt::Pause sleep{};
    std::function<std::uint64_t()> unix_now{};
    // Switches the engine to the session's character; `activate_player` when unset.
    std::function<std::expected<void, std::string>()> activate{};
};

// One attempt: the login lock, then the login flow without a fresh start.
[[nodiscard]] std::expected<void, std::string> relogin_attempt(
    const login::LoginPorts& ports,
    const proxy_state::SessionCreds& creds);

void run_relogin(const ReloginPorts& ports, const ReloginOptions& options = {});
// Starts `run_relogin` on a runtime task with its own copy of the ports.
void start_relogin(const ReloginPorts& ports);

// The command login with a fresh start (`run_command_login`).
[[nodiscard]] LoginStep command_login_step();

[[nodiscard]] ReloginNowOutcome run_relogin_now(
    const ReloginPorts& ports,
    const LoginStep& login_step,
    const ReloginOptions& options = {});

// After a successful recovery: activate the character, reload the game frame.
void finish_relogin(const ReloginPorts& ports, std::string_view source, const ReloginOptions& options = {});

} // namespace rozuz_ovezoz::session::relogin_run
