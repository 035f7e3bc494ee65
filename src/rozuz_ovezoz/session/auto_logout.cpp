/*
 * Ends the game session after a battle stop unless a login overtakes it. The swap and login
 * counters are sampled before the Telegram flush and compared again under the session-operation
 * lock; a difference in either cancels the logout. The event goes out only after the logout call
 * returns.
 */
#include "rozuz_ovezoz/session/auto_logout.hpp"

#include <optional>
#include <string>

#include "common/debug_text.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::session::auto_logout
{

namespace ps = proxy_state;

void run_auto_logout(
    const AutoLogoutPorts& ports,
    const nlohmann::json& stop_reason,
    std::string_view stop_debug,
    const AutoLogoutOptions& options)
{
    ps::ProxyState& state = *ports.logout.state;
    std::optional<std::string> nick;
    std::optional<std::string> character;
    if (auto creds = ps::session_credentials(state))
    {
        nick = creds->nick;
        character = creds->character_id;
    }
    // A login the player or the frame watchdog made while the notices were
    // flushed means the player wants to stay.
    const std::uint64_t swaps = state.swap_counter.load();
    const std::uint64_t logins = state.login_epoch.load();
    common::log::info(
        LOG_TARGET,
        "auto-logout: battle stop ({}) — leaving the game (character {})",
        stop_debug,
        common::debug_text::value(nick));
    // A time-out is only logged, so a slow sender can't keep the character in the game.
    if (options.flush_telegram && !options.flush_telegram(std::chrono::steady_clock::now() + FLUSH_DEADLINE))
    {
        common::log::warn(
            "rozuz_ovezoz::plugins::telegram",
            "telegram: flush timed out after {}; continuing",
            common::debug_text::duration(FLUSH_DEADLINE));
    }
    auto session_ops = state.session_operation.lock();
    // Checked after the lock is taken, so a change made while this task waited for it counts too.
    // The lock is held until return, covering the logout.
    if (state.swap_counter.load() != swaps || state.login_epoch.load() != logins)
    {
        common::log::info(LOG_TARGET, "auto-logout: a deliberate login landed during the flush — staying in the game");
        return;
    }
    // Uses the character read before the flush, the one whose battle stopped.
    logout::logout_inhibiting_auto_login(ports.logout, "auto-logout", character);
    ports.sink->emit(EVENT, nlohmann::json{{"reason", stop_reason}});
}

} // namespace rozuz_ovezoz::session::auto_logout
