#include "app/commands/session.hpp"

#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/shell/log_writer.hpp"
#include "rozuz_ovezoz/plugins/chat/records/buttons.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/endpoints.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/markers.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/session/session_probe.hpp"
#include "rozuz_ovezoz/upstream/start_probe.hpp"

namespace keldmark_lib::commands::session
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace ps = rozuz_ovezoz::proxy_state;
namespace rs = rozuz_ovezoz::session;

void stamp(const ManagedState& state, const std::optional<std::string>& name)
{
    if (state.app.stamp_window_identity)
    {
        state.app.stamp_window_identity(name);
    }
}

nlohmann::ordered_json id_list(const std::vector<std::string>& ids)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const std::string& id : ids)
    {
        out.push_back(id);
    }
    return out;
}

// The login form's second password: a text when given.
std::string text_refusal(const nlohmann::json& value)
{
    return value.is_string() ? std::string() : std::string("invalid type, expected a string");
}

using declared::Arg;
using declared::Call;
using declared::Type;

constexpr Arg LOGIN_ARGS[] = {
    {.key = "id", .type = Type::Text},
    {.key = "nick", .type = Type::Text},
    {.key = "password", .type = Type::Text},
    {.key = "flashPassword", .type = Type::Any, .required = false, .check = text_refusal},
};
constexpr std::string_view LOGIN_SECRETS[] = {"password", "flashPassword"};

constexpr Arg THROTTLE_ARGS[] = {
    {.key = "character", .type = Type::Text, .required = false},
};

Answer login_with_credentials(const Call& call)
{
    std::optional<ps::GuardedText> flash;
    if (const auto* given = call.value("flashPassword"))
    {
        flash = ps::GuardedText(given->get_ref<const std::string&>());
    }
    rs::login::LoginRequest request{
        .character_id = call.text("id"),
        .nick = call.text("nick"),
        .password = ps::GuardedText(call.text("password")),
        .flash_password = std::move(flash),
        .fresh_login = false,
    };
    auto logged_in = rs::login::run_command_login(call.engine->ports.login, request);
    if (!logged_in)
    {
        return std::unexpected(std::move(logged_in.error()));
    }
    set_log_character(request.nick);
    stamp(call.state, request.nick);
    return nlohmann::ordered_json(nullptr);
}

Answer probe_session(const Call& call)
{
    const auto& ports = call.engine->ports;
    if (!ps::session_credentials(*ports.proxy_state))
    {
        return nlohmann::ordered_json(false);
    }
    rozuz_ovezoz::upstream::start_probe::probe_upstream(ports.probe, "client-attach");
    const auto outcome = rs::session_probe::run_session_probe(ports.session, "client-attach");
    return nlohmann::ordered_json(outcome == rs::session_probe::SessionProbeOutcome::Live);
}

Answer get_login_throttle(const Call& call)
{
    auto& ports = call.engine->ports;
    return rs::login_guard::login_throttle_answer(
        *ports.login_attempts,
        call.optional_text("character"),
        ps::saved_proxy_config(*ports.proxy_state));
}

Answer logout(const Call& call)
{
    auto out = rs::logout::engine_logout(call.engine->ports.session);
    if (!out)
    {
        return std::unexpected(std::move(out.error()));
    }
    set_log_character(std::nullopt);
    stamp(call.state, std::nullopt);
    return nlohmann::ordered_json(nullptr);
}

Answer list_inhibited_characters(const Call& call)
{
    return id_list(rs::markers::list_inhibited_characters(call.engine->ports.proxy_state->sessions_root));
}

Answer list_live_characters(const Call& call)
{
    return id_list(rs::markers::list_live_characters(*call.engine->ports.proxy_state));
}

Answer relogin_now(const Call& call)
{
    const auto outcome =
        rs::relogin_run::run_relogin_now(call.engine->ports.relogin, rs::relogin_run::command_login_step());
    return rs::relogin_run::to_json(outcome);
}

Answer probe_endpoints(const Call& call)
{
    const auto& ports = call.engine->ports;
    return rs::endpoints::probe_endpoints(*ports.proxy_state, *ports.upstream_hosts);
}

Answer get_chat_game_actions(const Call& call)
{
    return nlohmann::ordered_json(rozuz_ovezoz::plugins::chat::buttons::stored_actions(*call.engine->ports.chat));
}

// The game server's time of day for the front end's clock; a reading without
// a fresh anchor fetches one first, and its error text is the answer.
Answer get_server_time(const Call& call)
{
    auto sod = rs::server_time::server_clock_now(call.engine->ports.clock);
    if (!sod)
    {
        return std::unexpected(std::move(sod.error()));
    }
    nlohmann::ordered_json out;
    out["sod_ms"] = *sod;
    return out;
}

// The kind of the game page shown now, "unknown" before the first one.
Answer get_current_page(const Call& call)
{
    return nlohmann::ordered_json(
        std::string(rozuz_ovezoz::proxy_state::current_page_kind_name(*call.engine->ports.proxy_state)));
}

using declared::Needs;

constexpr declared::Command COMMANDS[] = {
    {"login_with_credentials", Needs::Engine, LOGIN_ARGS, login_with_credentials, LOGIN_SECRETS},
    {"probe_session", Needs::Engine, {}, probe_session},
    {"get_login_throttle", Needs::Engine, THROTTLE_ARGS, get_login_throttle},
    {"logout", Needs::Engine, {}, logout},
    {"list_inhibited_characters", Needs::Engine, {}, list_inhibited_characters},
    {"list_live_characters", Needs::Engine, {}, list_live_characters},
    {"relogin_now", Needs::Engine, {}, relogin_now},
    {"probe_endpoints", Needs::Engine, {}, probe_endpoints},
    {"get_chat_game_actions", Needs::Engine, {}, get_chat_game_actions},
    {"get_server_time", Needs::Engine, {}, get_server_time},
    {"get_current_page", Needs::Engine, {}, get_current_page},
};

} // namespace

std::span<const declared::Command> session_commands()
{
    return COMMANDS;
}

void set_log_character(const std::optional<std::string>& name)
{
    if (name)
    {
        shell::log_writer::global_writer().set_log_file_character(std::string_view(*name));
    }
    else
    {
        shell::log_writer::global_writer().set_log_file_character(std::nullopt);
    }
}

} // namespace keldmark_lib::commands::session
