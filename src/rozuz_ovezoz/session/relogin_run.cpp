#include "rozuz_ovezoz/session/relogin_run.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/relogin.hpp"

namespace rozuz_ovezoz::session::relogin_run
{

namespace
{

namespace ps = proxy_state;
namespace hosts = upstream::hosts;

template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// False when the engine's stop ended the pause.
bool pause(const ReloginPorts& ports, const ReloginOptions& options, std::chrono::milliseconds delay)
{
    return rt::pause_for(options.sleep, delay, ports.login.session.stop);
}

std::uint64_t now_secs(const ReloginOptions& options)
{
    return options.unix_now ? options.unix_now() : login_guard::unix_seconds_now();
}

// Whether the main host can take a login on the route in force.
bool route_can_take_login(const ReloginPorts& ports)
{
    ps::ProxyState& state = *ports.login.session.state;
    const auto client = ps::upstream_client(state);
    const hosts::ProbeAccounting accounting{state.requests_in_flight, state.request_storm};
    hosts::UpstreamHosts& list = *ports.login.session.hosts;
    std::optional<int> status;
    if (list.probes_enabled())
    {
        status = hosts::probe_main_host(list, "relogin", list.next_generation(), *client, accounting);
    }
    else if (auto answer = hosts::probe_request("relogin", hosts::upstream_url(list, "/"), *client, accounting))
    {
        status = answer->status;
    }
    if (!status)
    {
        return false;
    }
    if (*status >= 500 && *status <= 599)
    {
        common::log::warn(
            upstream::LOG_TARGET,
            "upstream probe ({}): the game host answered HTTP {}; no login now",
            "relogin",
            http::status_text(*status));
        return false;
    }
    return true;
}

login::LoginRequest request_from(const ps::SessionCreds& creds, bool fresh_login)
{
    return login::LoginRequest{
        .character_id = creds.character_id,
        .nick = creds.nick,
        .password = creds.password,
        .flash_password = creds.flash_password,
        .fresh_login = fresh_login,
    };
}

void give_up(const ReloginPorts& ports, GiveUpReason reason)
{
    common::log::warn(LOG_TARGET, "relogin: giving up ({})", reason_log_name(reason));
    emit_relogin_state(*ports.login.post_login.sink, reason);
}

} // namespace

std::string_view reason_log_name(GiveUpReason reason)
{
    switch (reason)
    {
        case GiveUpReason::TooManyIncidents:
            return "TooManyIncidents";
        case GiveUpReason::Throttled:
            return "Throttled";
        case GiveUpReason::Exhausted:
            return "Exhausted";
        case GiveUpReason::NoCredentials:
            return "NoCredentials";
    }
    return "NoCredentials";
}

std::string_view reason_event_text(GiveUpReason reason)
{
    switch (reason)
    {
        case GiveUpReason::TooManyIncidents:
            return "too_many_incidents";
        case GiveUpReason::Throttled:
            return "throttled";
        case GiveUpReason::Exhausted:
            return "exhausted";
        case GiveUpReason::NoCredentials:
            return "no_credentials";
    }
    return "no_credentials";
}

void emit_relogin_state(events::event_sink::EventSink& sink, std::optional<GiveUpReason> gave_up)
{
    nlohmann::json payload{{"kind", gave_up ? "gave_up" : "restored"}};
    if (gave_up)
    {
        payload["reason"] = reason_event_text(*gave_up);
    }
    sink.emit(STATE_EVENT, std::move(payload));
}

nlohmann::ordered_json to_json(const ReloginNowOutcome& outcome)
{
    nlohmann::ordered_json out;
    std::visit(
        Overloaded{
            [&](const outcome::Restored&) { out["kind"] = "restored"; },
            [&](const outcome::Throttled& o) {
                out["kind"] = "throttled";
                out["retry_after_secs"] = o.retry_after_secs;
            },
            [&](const outcome::NoCredentials&) { out["kind"] = "no_credentials"; },
            [&](const outcome::InFlight&) { out["kind"] = "in_flight"; },
            [&](const outcome::ProxyRejected& o) {
                out["kind"] = "proxy_rejected";
                out["message"] = o.message;
            },
            [&](const outcome::Unreachable&) { out["kind"] = "unreachable"; },
            [&](const outcome::Failed& o) {
                out["kind"] = "failed";
                out["message"] = o.message;
            },
        },
        outcome);
    return out;
}

std::string debug_text(const ReloginNowOutcome& outcome)
{
    return std::visit(
        Overloaded{
            [](const outcome::Restored&) { return std::string("Restored"); },
            [](const outcome::Throttled& o) {
                return fmt::format("Throttled {{ retry_after_secs: {} }}", o.retry_after_secs);
            },
            [](const outcome::NoCredentials&) { return std::string("NoCredentials"); },
            [](const outcome::InFlight&) { return std::string("InFlight"); },
            [](const outcome::ProxyRejected& o) {
                return fmt::format("ProxyRejected {{ message: {} }}", common::debug_text::quoted(o.message));
            },
            [](const outcome::Unreachable&) { return std::string("Unreachable"); },
            [](const outcome::Failed& o) {
                return fmt::format("Failed {{ message: {} }}", common::debug_text::quoted(o.message));
            },
        },
        outcome);
}

std::expected<void, std::string> relogin_attempt(const login::LoginPorts& ports, const ps::SessionCreds& creds)
{
    // The same lock as a command login: the two never overlap.
    auto permit = ports.session.state->login_lock.lock();
    guards::LoginAbortGuard abort_guard(creds.nick);
    auto result = login::run_login_flow(ports, request_from(creds, false));
    guards::disarm_unless_abandoned(abort_guard, result, ports.session.stop);
    return result;
}

void finish_relogin(const ReloginPorts& ports, std::string_view source, const ReloginOptions& options)
{
    if (!options.activate)
    {
        ports.activate_player();
    }
    else if (auto activated = options.activate(); !activated)
    {
        common::log::warn(LOG_TARGET, "{}: activate_player failed: {}", source, activated.error());
    }
    ps::ProxyState& state = *ports.login.session.state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{
            .sink = *ports.login.post_login.sink,
            .frame_link = state.frame_link,
            .page_load_epoch = state.page_load_epoch,
        },
        source,
        events::frame_reload::FrameReloadKind::Fresh);
}

void run_relogin(const ReloginPorts& ports, const ReloginOptions& options)
{
    auto in_flight = rozuz_ovezoz::session::relogin::begin_recovery(*ports.login.relogin);
    if (!in_flight)
    {
        common::log::info(LOG_TARGET, "relogin: already in flight — ignoring overlapping incident");
        return;
    }
    const auto creds = ps::session_credentials(*ports.login.session.state);
    std::optional<GiveUpReason> verdict;
    {
        auto policy = rozuz_ovezoz::session::relogin::lock_relogin_policy(*ports.login.relogin);
        const std::uint64_t now = now_secs(options);
        std::erase_if(policy->incidents, [now](std::uint64_t t) {
            return (t > now ? 0 : now - t) > INCIDENT_WINDOW_SECS;
        });
        const std::size_t earlier = policy->incidents.size();
        policy->incidents.push_back(now);
        if (earlier <= INCIDENTS_ACTED_UPON)
        {
            policy->storm_reported = false;
            if (!creds)
            {
                verdict = GiveUpReason::NoCredentials;
            }
        }
        else if (policy->storm_reported)
        {
            return;
        }
        else
        {
            policy->storm_reported = true;
            verdict = GiveUpReason::TooManyIncidents;
        }
    }
    if (verdict)
    {
        give_up(ports, *verdict);
        return;
    }
    const LoginStep attempt = options.attempt ? options.attempt : LoginStep(relogin_attempt);
    for (int n = 1; n <= ATTEMPTS; ++n)
    {
        std::expected<void, std::string> result;
        if (auto applied = ps::apply_credentials_proxy(*ports.login.session.state, *creds); !applied)
        {
            result = std::unexpected("saved proxy rejected: " + applied.error());
        }
        else
        {
            result = attempt(ports.login, *creds);
        }
        if (result)
        {
            common::log::info(LOG_TARGET, "relogin: session restored (attempt {})", n);
            emit_relogin_state(*ports.login.post_login.sink, std::nullopt);
            finish_relogin(ports, "relogin", options);
            return;
        }
        common::log::warn(LOG_TARGET, "relogin: attempt {} failed: {}", n, result.error());
        const auto key = login_guard::login_rate_key(
            creds->character_id,
            login_guard::egress_label(ps::saved_proxy_config(*ports.login.session.state)));
        const std::uint64_t now = now_secs(options);
        const auto wait =
            login_guard::login_wait(login_guard::load_recent_attempts(*ports.login.attempts, now), now, key);
        if (n == ATTEMPTS)
        {
            give_up(ports, wait ? GiveUpReason::Throttled : GiveUpReason::Exhausted);
            return;
        }
        // The guard only spaces logins out: the drivers waiting for the
        // session are better served by a login once it lets one through than
        // by none at all.
        std::chrono::milliseconds delay(n == 1 ? 1000 : 2000);
        if (wait)
        {
            common::log::info(
                LOG_TARGET,
                "relogin: the login guard holds logins for {}s ({}) — trying again then",
                wait->retry_after_secs,
                ruzad_ived::page::throttle_dimension_name(wait->dimension));
            // A second past it, so the next attempt is not held by a clock
            // that reads whole seconds.
            delay = std::max(delay, std::chrono::milliseconds(std::chrono::seconds(wait->retry_after_secs + 1)));
        }
        if (!pause(ports, options, delay))
        {
            return;
        }
    }
}

void start_relogin(const ReloginPorts& ports)
{
    ports.spawn("relogin", [copy = ports] { run_relogin(copy); });
}

LoginStep command_login_step()
{
    return [](const login::LoginPorts& ports, const ps::SessionCreds& creds) {
        return login::run_command_login(ports, request_from(creds, true));
    };
}

ReloginNowOutcome run_relogin_now(const ReloginPorts& ports, const LoginStep& login_step, const ReloginOptions& options)
{
    auto in_flight = rozuz_ovezoz::session::relogin::begin_recovery(*ports.login.relogin);
    if (!in_flight)
    {
        common::log::info(LOG_TARGET, "relogin_now: a recovery is already in flight — refusing");
        return outcome::InFlight{};
    }
    ps::ProxyState& state = *ports.login.session.state;
    const auto creds = ps::session_credentials(state);
    if (!creds)
    {
        common::log::info(LOG_TARGET, "relogin_now: no cached credentials — refusing");
        return outcome::NoCredentials{};
    }
    const auto key = login_guard::login_rate_key(creds->character_id, login_guard::egress_label(creds->proxy));
    if (auto wait = login_guard::check_login_throttle(*ports.login.attempts, key))
    {
        common::log::warn(
            LOG_TARGET,
            "relogin_now: throttled ({}), {}s until the next slot",
            ruzad_ived::page::throttle_dimension_name(wait->dimension),
            wait->retry_after_secs);
        return outcome::Throttled{wait->retry_after_secs};
    }
    if (auto applied = ps::apply_credentials_proxy(state, *creds); !applied)
    {
        common::log::warn(LOG_TARGET, "relogin_now: saved proxy rejected: {}", applied.error());
        return outcome::ProxyRejected{applied.error()};
    }
    if (!route_can_take_login(ports))
    {
        common::log::warn(LOG_TARGET, "relogin_now: the game can't take a login on this route — refusing");
        return outcome::Unreachable{};
    }
    common::log::info(LOG_TARGET, "relogin_now: swapping session for {}", creds->nick);
    *locks::lock_named(state.session_live, ps::slot::SESSION_LIVE) = false;
    locks::lock_named(state.replay_main, ps::slot::REPLAY_MAIN)->reset();
    logout::request_exit_page(ports.login.session, "relogin_now");
    {
        // The auto-logout never falls between this login and the counter.
        auto session_ops = state.session_operation.lock();
        auto logged_in = login_step(ports.login, *creds);
        if (!logged_in)
        {
            common::log::warn(
                LOG_TARGET,
                "relogin_now: login failed after the session was ended: {}",
                logged_in.error());
            return outcome::Failed{logged_in.error()};
        }
        state.swap_counter.fetch_add(1);
    }
    finish_relogin(ports, "relogin-now", options);
    common::log::info(LOG_TARGET, "relogin_now: session swapped");
    return outcome::Restored{};
}

} // namespace rozuz_ovezoz::session::relogin_run
