#include "app/commands/session.hpp"

#include <utility>

#include "app/commands/engine_state.hpp"
#include "app/shell/log_writer.hpp"
#include "app/vault/secret.hpp"
#include "rozuz_ovezoz/engine/start_probe.hpp"
#include "rozuz_ovezoz/plugins/chat/buttons.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/endpoints.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"
#include "rozuz_ovezoz/session/logout.hpp"
#include "rozuz_ovezoz/session/markers.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/session/session_probe.hpp"

namespace keldmark_lib::commands::session
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace ps = rozuz_ovezoz::proxy_state;
namespace rs = rozuz_ovezoz::session;

void wipe(std::string& text)
{
    keldmark_lib::vault::secret::wipe(text.data(), text.size());
    text.clear();
}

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

// Wipes the call's copies of the passwords whichever way the command ends.
struct WipeSecretArgs
{
    nlohmann::json& args;

    ~WipeSecretArgs()
    {
        for (const char* key : {"password", "flashPassword"})
        {
            const auto found = args.find(key);
            if (found != args.end() && found->is_string())
            {
                wipe(found->get_ref<std::string&>());
            }
        }
    }
};

Answer login_with_credentials(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "login_with_credentials";
    const WipeSecretArgs wipe_args{args};
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto id = command::text_arg(args, NAME, "id");
    if (!id)
    {
        return std::unexpected(std::move(id.error()));
    }
    auto nick = command::text_arg(args, NAME, "nick");
    if (!nick)
    {
        return std::unexpected(std::move(nick.error()));
    }
    auto password = command::text_arg(args, NAME, "password");
    if (!password)
    {
        return std::unexpected(std::move(password.error()));
    }
    std::optional<ps::GuardedText> flash;
    if (const auto* given = command::optional_arg(args, "flashPassword"))
    {
        if (!given->is_string())
        {
            return std::unexpected(command::invalid_args(NAME, "flashPassword", "invalid type, expected a string"));
        }
        flash = ps::GuardedText(given->get_ref<const std::string&>());
    }
    rs::login::LoginRequest request{
        .character_id = **id,
        .nick = **nick,
        .password = ps::GuardedText(**password),
        .flash_password = std::move(flash),
        .fresh_login = false,
    };
    const auto& ports = (*engine)->ports;
    auto logged_in = rs::login::run_command_login(ports.login, request);
    if (!logged_in)
    {
        return std::unexpected(std::move(logged_in.error()));
    }
    set_log_character(request.nick);
    stamp(state, request.nick);
    return nlohmann::ordered_json(nullptr);
}

Answer probe_session(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "probe_session");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto& ports = (*engine)->ports;
    if (!ps::session_credentials(*ports.proxy_state))
    {
        return nlohmann::ordered_json(false);
    }
    rozuz_ovezoz::engine::start_probe::probe_upstream(ports.probe, "client-attach");
    const auto outcome = rs::session_probe::run_session_probe(ports.session, "client-attach");
    return nlohmann::ordered_json(outcome == rs::session_probe::SessionProbeOutcome::Live);
}

Answer get_login_throttle(ManagedState& state, nlohmann::json args)
{
    auto engine = managed::engine(state, "get_login_throttle");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto character = command::optional_text_arg(args, "get_login_throttle", "character");
    if (!character)
    {
        return std::unexpected(std::move(character.error()));
    }
    auto& ports = (*engine)->ports;
    return rs::login_guard::login_throttle_answer(
        *ports.login_attempts,
        *character,
        ps::saved_proxy_config(*ports.proxy_state));
}

Answer logout(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "logout");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto& ports = (*engine)->ports;
    auto out = rs::logout::engine_logout(ports.session);
    if (!out)
    {
        return std::unexpected(std::move(out.error()));
    }
    set_log_character(std::nullopt);
    stamp(state, std::nullopt);
    return nlohmann::ordered_json(nullptr);
}

Answer list_inhibited_characters(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "list_inhibited_characters");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return id_list(rs::markers::list_inhibited_characters((*engine)->ports.proxy_state->sessions_root));
}

Answer list_live_characters(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "list_live_characters");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return id_list(rs::markers::list_live_characters(*(*engine)->ports.proxy_state));
}

Answer relogin_now(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "relogin_now");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto& ports = (*engine)->ports;
    const auto outcome = rs::relogin_run::run_relogin_now(ports.relogin, rs::relogin_run::command_login_step());
    return rs::relogin_run::to_json(outcome);
}

Answer probe_endpoints(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "probe_endpoints");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto& ports = (*engine)->ports;
    return rs::endpoints::probe_endpoints(*ports.proxy_state, *ports.upstream_hosts);
}

Answer get_chat_game_actions(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_chat_game_actions");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return nlohmann::ordered_json(rs::chat_buttons::stored_actions(*(*engine)->ports.chat));
}

// The game server's time of day for the front end's clock; a reading without
// a fresh anchor fetches one first, and its error text is the answer.
Answer get_server_time(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_server_time");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    const auto& ports = (*engine)->ports;
    auto sod = rs::server_time::server_clock_now(ports.clock);
    if (!sod)
    {
        return std::unexpected(std::move(sod.error()));
    }
    nlohmann::ordered_json out;
    out["sod_ms"] = *sod;
    return out;
}

// The kind of the game page shown now, "unknown" before the first one.
Answer get_current_page(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "get_current_page");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    return nlohmann::ordered_json(
        std::string(rozuz_ovezoz::proxy_state::current_page_kind_name(*(*engine)->ports.proxy_state)));
}

constexpr SessionCommand COMMANDS[] = {
    {"login_with_credentials", login_with_credentials},
    {"probe_session", probe_session},
    {"get_login_throttle", get_login_throttle},
    {"logout", logout},
    {"list_inhibited_characters", list_inhibited_characters},
    {"list_live_characters", list_live_characters},
    {"relogin_now", relogin_now},
    {"probe_endpoints", probe_endpoints},
    {"get_chat_game_actions", get_chat_game_actions},
    {"get_server_time", get_server_time},
    {"get_current_page", get_current_page},
};

} // namespace

std::span<const SessionCommand> session_commands()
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
