#include "rozuz_ovezoz/session/logout.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/session/markers.hpp"

namespace rozuz_ovezoz::session::logout
{

namespace ps = proxy_state;

void request_exit_page(const access::SessionAccess& ports, std::string_view label)
{
    ps::ProxyState& state = *ports.state;
    guards::InFlightMark in_flight(state.requests_in_flight);
    ps::request_window::note_upstream_request(state.request_storm, "logout");
    const auto client = ps::upstream_client(state);
    http::Request request;
    request.url = upstream::hosts::upstream_url(*ports.hosts, "exit.php");
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(EXIT_TIMEOUT);
    request.stop = ports.stop;
    auto sent = client->send(std::move(request));
    if (!sent)
    {
        common::log::warn(LOG_TARGET, "{}: exit.php failed: {} (continuing)", label, sent.error().text);
        return;
    }
    if (auto drained = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT); !drained)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: exit.php body: {} (continuing)",
            label,
            http::describe_http_error(drained.error()));
    }
    common::log::info(LOG_TARGET, "{}: exit.php returned {}", label, http::status_text(sent->status()));
}

std::expected<void, std::string> engine_logout(const access::SessionAccess& ports)
{
    common::log::info(LOG_TARGET, "logout: ending session + resetting jar + persisted cookies");
    request_exit_page(ports, "logout");
    if (auto deselected = ps::deselect_character(*ports.state); !deselected)
    {
        return deselected;
    }
    // The exit page was the last request through the session's proxy: its
    // settings and the client built on them go with the session, whatever
    // the front end sends after the logout.
    if (auto dropped = ps::drop_session_proxy(*ports.state); !dropped)
    {
        common::log::warn(LOG_TARGET, "logout: dropping the session proxy failed: {}", dropped.error());
    }
    return {};
}

void logout_inhibiting_auto_login(
    const access::SessionAccess& ports,
    std::string_view label,
    const std::optional<std::string>& character_id)
{
    if (character_id)
    {
        auto written = markers::write_auto_login_inhibit(ports.state->sessions_root, *character_id);
        if (!written)
        {
            common::log::warn(
                LOG_TARGET,
                "{}: inhibiting auto-login for {} failed: {}",
                label,
                *character_id,
                written.error());
        }
    }
    if (auto out = engine_logout(ports); !out)
    {
        common::log::warn(LOG_TARGET, "{}: logout failed: {}", label, out.error());
    }
}

} // namespace rozuz_ovezoz::session::logout
