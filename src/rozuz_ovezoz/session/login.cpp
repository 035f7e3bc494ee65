#include "rozuz_ovezoz/session/login.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/login_form.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/session/markers.hpp"
#include "ruzad_ived/login/flash.hpp"

namespace rozuz_ovezoz::session::login
{

namespace
{

namespace ps = proxy_state;
using session_probe::SessionProbeOutcome;

// Unicode white space at both ends, as a flash password is typed.
std::string_view trim_unicode(std::string_view text)
{
    auto is_space_at = [&](std::size_t at, std::size_t& width) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        {
            width = 1;
            return true;
        }
        // U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+0085.
        static constexpr std::string_view WIDE[] = {
            "\xC2\xA0",
            "\xC2\x85",
            "\xE1\x9A\x80",
            "\xE2\x80\x80",
            "\xE2\x80\x81",
            "\xE2\x80\x82",
            "\xE2\x80\x83",
            "\xE2\x80\x84",
            "\xE2\x80\x85",
            "\xE2\x80\x86",
            "\xE2\x80\x87",
            "\xE2\x80\x88",
            "\xE2\x80\x89",
            "\xE2\x80\x8A",
            "\xE2\x80\xA8",
            "\xE2\x80\xA9",
            "\xE2\x80\xAF",
            "\xE2\x81\x9F",
            "\xE3\x80\x80"};
        for (std::string_view wide : WIDE)
        {
            if (text.substr(at).starts_with(wide))
            {
                width = wide.size();
                return true;
            }
        }
        return false;
    };
    std::size_t width = 0;
    while (!text.empty() && is_space_at(0, width))
    {
        text.remove_prefix(width);
    }
    bool trimmed = true;
    while (!text.empty() && trimmed)
    {
        trimmed = false;
        for (std::size_t size = 1; size <= std::min<std::size_t>(3, text.size()); ++size)
        {
            if (is_space_at(text.size() - size, width) && width == size)
            {
                text.remove_suffix(size);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

std::string page_text(std::string_view body)
{
    return common::cp1251::decode(body);
}

// The first `count` characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen)
    {
        const auto lead = static_cast<unsigned char>(text[at]);
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return text.substr(0, std::min(at, text.size()));
}

// A page preview never shows the one-time action codes.
std::string without_vcodes(std::string text)
{
    constexpr std::string_view KEY = "vcode";
    for (std::size_t at = text.find(KEY); at != std::string::npos; at = text.find(KEY, at + 1))
    {
        std::size_t value = at + KEY.size();
        while (value < text.size() && (text[value] == '=' || text[value] == ' ' || text[value] == ':' ||
                                       text[value] == '\'' || text[value] == '"'))
        {
            ++value;
        }
        std::size_t end = value;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_'))
        {
            ++end;
        }
        if (end > value)
        {
            text.replace(value, end - value, "***");
        }
    }
    return text;
}

// The flash password goes only where the login itself goes.
bool on_main_host(const std::string& url, const std::string& main_base)
{
    auto target = http::parse_url(url);
    auto main = http::parse_url(main_base + "/");
    return target && main && target->scheme == main->scheme && target->host == main->host && target->port == main->port;
}

// A login counts only when it lands on a live session.
std::expected<void, std::string> judge_landing(ps::ProxyState& state, const login_form::LoginReply& reply)
{
    if (auto marker = session_probe::no_session_marker(reply.body))
    {
        if (*marker == session_probe::PLACEHOLDER_MARKER)
        {
            return std::unexpected(std::string("login failed: the game answered with its \"Please Wait\" page"));
        }
        return std::unexpected(fmt::format("login failed: the landing page shows no live session ({})", *marker));
    }
    if (!post_login::jar_cookie(state, post_login::SESSION_COOKIE))
    {
        return std::unexpected(fmt::format(
            "login failed: the game set no session cookie (landed on {})",
            http::redact_url(reply.final_url)));
    }
    return {};
}

} // namespace

std::expected<void, std::string> run_login_flow(
    const LoginPorts& ports,
    const LoginRequest& request,
    const LoginOptions& options)
{
    ps::ProxyState& state = *ports.session.state;
    ps::SessionCreds creds{
        .character_id = request.character_id,
        .nick = request.nick,
        .password = request.password,
        .flash_password = request.flash_password,
        .proxy = ps::saved_proxy_config(state),
    };
    guards::CredentialsGuard credentials(state, ps::session_credentials(state));
    // A character that stays bound keeps its lock whatever this login does.
    const bool lock_held_before = binding::holds_character_lock(state, request.character_id);
    if (auto bound = binding::select_character(
            state,
            request.character_id,
            {.sleep = options.sleep, .stop = ports.session.stop});
        !bound)
    {
        return bound;
    }
    // Armed before anything can fail: a login that fails gives the lock back.
    guards::SessionLockGuard lock_guard(state);
    if (lock_held_before)
    {
        lock_guard.dismiss();
    }
    if (request.fresh_login)
    {
        if (auto reset = ps::reset_cookie_jar(state); !reset)
        {
            return reset;
        }
    }
    common::log::info(LOG_TARGET, "session: character {}", request.nick);
    ports.probe_upstream("login");

    bool probe_live = false;
    if (!request.fresh_login)
    {
        switch (session_probe::run_session_probe(ports.session, "login", options.sleep))
        {
            case SessionProbeOutcome::Live:
                common::log::info(LOG_TARGET, "existing session is valid; skipping login POST");
                credentials.let_go();
                probe_live = true;
                break;
            case SessionProbeOutcome::NoSession:
                break;
            case SessionProbeOutcome::Inconclusive:
                common::log::warn(LOG_TARGET, "login: session probe inconclusive — not spending a login attempt");
                return std::unexpected(std::string("probe-inconclusive"));
            case SessionProbeOutcome::NeverReached:
                common::log::warn(LOG_TARGET, "login: session probe never reached the game — running the full login");
                break;
        }
    }
    if (!probe_live)
    {
        const auto key = login_guard::login_rate_key(request.character_id, login_guard::egress_label(creds.proxy));
        common::log::info(LOG_TARGET, "login rate key: character={} egress={}", key.character, key.egress);
        if (auto wait = login_guard::check_login_throttle(*ports.attempts, key))
        {
            const auto dimension = ruzad_ived::page::throttle_dimension_name(wait->dimension);
            common::log::warn(
                LOG_TARGET,
                "login throttled ({}): {}s until next allowed attempt",
                dimension,
                wait->retry_after_secs);
            return std::unexpected(
                fmt::format("login throttled (retry_after={} dimension={})", wait->retry_after_secs, dimension));
        }
        common::log::info(LOG_TARGET, "running login flow as nick={}", request.nick);
        const std::string main_base = upstream::hosts::upstream_main_base(*ports.session.hosts);
        {
            const auto client = ps::upstream_client(state);
            auto bootstrap = session_probe::get_with_retry(
                *client,
                main_base + "/",
                "bootstrap GET",
                options.sleep,
                ports.session.stop);
            if (!bootstrap)
            {
                return std::unexpected("bootstrap GET: " + bootstrap.error().text);
            }
            common::log::info(LOG_TARGET, "bootstrap status: {}", http::status_text(bootstrap->status()));
            login_form::log_set_cookies("bootstrap", bootstrap->head().headers);
            // Only the cookies matter; a failed read of the page is no reason
            // to stop, but one past the limit is no game page.
            if (auto page = bootstrap->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
                !page && page.error().kind == http::ErrorKind::TooLarge)
            {
                return std::unexpected("bootstrap GET: " + http::describe_http_error(page.error()));
            }
        }
        credentials.let_go();
        if (auto claimed = login_guard::claim_login_attempt(*ports.attempts, key); !claimed)
        {
            common::log::warn(LOG_TARGET, "login-attempt persist failed: {} (continuing)", claimed.error());
        }
        guards::InFlightMark in_flight(state.requests_in_flight);
        ps::request_window::note_upstream_request(state.request_storm, "login");
        const login_form::FormPair credentials_form[] = {
            {"player_nick", request.nick},
            {"player_password", request.password.view()},
        };
        auto reply = login_form::post_login_form(
            *ps::upstream_client(state),
            "login",
            main_base + "/game.php",
            credentials_form,
            std::nullopt,
            ports.session.stop);
        if (!reply)
        {
            return std::unexpected(std::move(reply.error()));
        }
        common::log::debug(
            LOG_TARGET,
            "login body ({} bytes, first 300 cp1251 chars):\n{}",
            reply->body.size(),
            without_vcodes(first_chars(page_text(reply->body), 300)));
        if (reply->body.find(session_probe::FLASH_GATE_MARKER) != std::string::npos)
        {
            const std::string_view flash =
                request.flash_password ? trim_unicode(request.flash_password->view()) : std::string_view();
            if (flash.empty())
            {
                common::log::warn(LOG_TARGET, "login: the game asked for the flash password; none is configured");
                return std::unexpected(std::string("flash-password-required"));
            }
            const auto nid = ruzad_ived::login::flash::parse_flash_pass(reply->body);
            if (!nid)
            {
                common::log::warn(LOG_TARGET, "login: flash-password page carries no readable nid");
                return std::unexpected(std::string("flash-gate-unreadable"));
            }
            if (!on_main_host(reply->final_url, main_base))
            {
                common::log::warn(
                    LOG_TARGET,
                    "login: the flash-password page is not on the game's main host ({}); not answering it",
                    http::redact_url(reply->final_url));
                return std::unexpected(fmt::format(
                    "flash gate refused: {} is not on the game's main host",
                    http::redact_url(reply->final_url)));
            }
            common::log::info(LOG_TARGET, "login: answering the flash-password gate (nid={})", *nid);
            const login_form::FormPair gate_form[] = {{"nid", *nid}, {"flcheck", flash}};
            auto gate = login_form::post_login_form(
                *ps::upstream_client(state),
                "flash gate",
                reply->final_url,
                gate_form,
                reply->final_url,
                ports.session.stop);
            if (!gate)
            {
                return std::unexpected(std::move(gate.error()));
            }
            if (gate->body.find(session_probe::FLASH_GATE_MARKER) != std::string::npos)
            {
                common::log::warn(LOG_TARGET, "flash password rejected: the gate page came back");
                return std::unexpected(std::string("flash-password-rejected"));
            }
            common::log::info(LOG_TARGET, "login: flash-password gate cleared");
            reply = std::move(gate);
        }
        if (auto landed = judge_landing(state, *reply); !landed)
        {
            common::log::warn(LOG_TARGET, "{}", landed.error());
            return landed;
        }
        in_flight.remove();
        if (auto saved = ps::save_cookies(state); !saved)
        {
            common::log::warn(LOG_TARGET, "cookie persist failed: {} (continuing)", saved.error());
        }
        common::log::info(LOG_TARGET, "session established");
    }
    return post_login::establish_session(ports.post_login, std::move(creds), std::move(lock_guard));
}

std::expected<void, std::string> run_command_login(
    const LoginPorts& ports,
    const LoginRequest& request,
    const LoginOptions& options)
{
    ps::ProxyState& state = *ports.session.state;
    auto permit = state.login_lock.lock();
    guards::LoginAbortGuard abort_guard(request.nick);
    auto result = run_login_flow(ports, request, options);
    guards::disarm_unless_abandoned(abort_guard, result, ports.session.stop);
    if (result)
    {
        rozuz_ovezoz::session::relogin::reset_relogin_policy(*ports.relogin);
        if (markers::clear_auto_login_inhibit(state.sessions_root, request.character_id))
        {
            ps::mute_auto_logout(state);
        }
        state.login_epoch.fetch_add(1);
    }
    return result;
}

} // namespace rozuz_ovezoz::session::login
