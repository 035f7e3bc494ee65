#include "rozuz_ovezoz/engine/ports.hpp"

#include "rozuz_ovezoz/engine/idle.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"

namespace rozuz_ovezoz::engine::ports
{

deferred::DrainChecks drain_checks(const context::EngineContext& context)
{
    return deferred::DrainChecks{
        .inventory_ready = [state = context.proxy_state,
                            modifiers = context.modifiers] { return idle::inventory_ready(*state, *modifiers); },
        .map_cooldown_running =
            [movement = context.movement] {
                return records::map_cooldown_active(*movement, proxy_state::request_window::unix_now_ms()).has_value();
            },
        .automation_busy = [craft = context.craft,
                            fishing = context.fishing,
                            mine = context.mine] { return idle::automation_is_busy(*craft, *fishing, *mine); },
        .movement_busy = [movement = context.movement] { return idle::movement_is_busy(*movement); },
    };
}

deferred::DrainerPorts drainer_ports(const context::EngineContext& context)
{
    return deferred::DrainerPorts{
        .deferred = context.deferred,
        .actions = context.action_queue,
        .checks = drain_checks(context),
        .captcha_active = [modifiers = context.modifiers] { return records::is_captcha_active(*modifiers); },
        // The fetch takes the whole context: the proxy's pipeline is not a port yet.
        .refresh_main_page = [context] { (void)proxy::self_fetch::request_main_page_via_proxy(context); },
        .stop = context::stop_token_of(context),
    };
}

server_clock::ReanchorPorts reanchor_ports(const context::EngineContext& context)
{
    return server_clock::ReanchorPorts{
        .game_active =
            [state = context.proxy_state] {
                return util::lock_named(state->last_activity, proxy_state::slot::LAST_ACTIVITY)->has_value();
            },
        .resync =
            [context] {
                auto copy = context;
                return session::server_time::resync_server_clock(copy);
            },
        .stop = context::stop_token_of(context),
    };
}

journal::RecordPorts record_ports(const context::EngineContext& context)
{
    return {
        .data = context.data_folder ? *context.data_folder : std::filesystem::path(),
        // Without a data folder no record may be placed at all.
        .character_cookie = [state = context.proxy_state,
                             placed = context.data_folder != nullptr]() -> std::optional<std::string> {
            if (!state || !placed)
            {
                return std::nullopt;
            }
            return session::post_login::character_cookie(*state);
        },
        .health = context.storage_health,
        .sink = context.sink,
    };
}

} // namespace rozuz_ovezoz::engine::ports
