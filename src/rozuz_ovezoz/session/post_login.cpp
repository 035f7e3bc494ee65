#include "rozuz_ovezoz/session/post_login.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/session/binding.hpp"

namespace rozuz_ovezoz::session::post_login
{

namespace ps = proxy_state;

std::optional<std::string> jar_cookie(ps::ProxyState& state, std::string_view name)
{
    return state.cookie_jar->first_value(name);
}

std::expected<void, std::string> establish_session(
    const PostLoginPorts& ports,
    ps::SessionCreds creds,
    guards::SessionLockGuard lock_guard)
{
    ps::ProxyState& state = *ports.state;
    {
        // An unbinding takes this lock too: it comes wholly before or after.
        auto files = locks::lock_named(state.session_files, ps::slot::SESSION_FILES);
        if (!binding::still_bound(state, creds.character_id))
        {
            // What the game set meanwhile must not outlive the logout.
            if (auto cleared = ps::cookie_jar::clear_cookie_jar(*state.cookie_jar); !cleared)
            {
                common::log::warn(LOG_TARGET, "clearing the cookie jar failed: {}", cleared.error());
            }
            common::log::warn(
                LOG_TARGET,
                "login: the session of {} ended while the login ran; not publishing it",
                creds.character_id);
            return std::unexpected(std::string(SESSION_ENDED));
        }
        ports.sink->note_character(character_cookie(state));
        *locks::lock_named(state.session_creds, ps::slot::SESSION_CREDS) = std::move(creds);
        ps::set_session_watch(state, true);
        *locks::lock_named(state.session_live, ps::slot::SESSION_LIVE) = true;
        *locks::lock_named(state.last_activity, ps::slot::LAST_ACTIVITY) = rt::Clock::now();
    }
    prime_self_info(ports.queue_self_info);
    prime_chat_buttons(ports);
    if (ports.after_login)
    {
        ports.after_login();
    }
    lock_guard.dismiss();
    return {};
}

void prime_self_info(const std::function<std::expected<void, std::string>()>& queue_self_info)
{
    auto sent = queue_self_info();
    if (!sent)
    {
        common::log::warn(LOG_TARGET, "post-login self-info prime failed to enqueue: {}", sent.error());
    }
}

void prime_chat_buttons(const PostLoginPorts& ports)
{
    ports.clock.chat_buttons.reset();
    ports.spawn("chat-buttons prime", [clock = ports.clock] {
        auto resynced = server_time::resync_server_clock(clock);
        if (!resynced)
        {
            common::log::debug(LOG_TARGET, "post-login chat-buttons prime failed: {}", resynced.error());
        }
    });
}

} // namespace rozuz_ovezoz::session::post_login
