/*
 * Builds the ports through which the fetch and frame-refresh executors reach the engine. The
 * refresh ports are plain copies of four context members, while the fetch ports also carry
 * closures that do their work when called.
 */
#include <utility>

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine
{

action_queue::executors::FrameRefreshPorts frame_refresh_ports(const engine::context::EngineContext& context)
{
    return action_queue::executors::FrameRefreshPorts{
        .player_settings = context.player_settings,
        .settings = context.settings_data,
        .state = context.proxy_state,
        .sink = context.sink,
    };
}

// The idle check and the proxy fetch capture the context by reference, so the returned ports must
// not outlive it.
action_queue::executors::fetch::FetchPorts fetch_ports(engine::context::EngineContext& context)
{
    return action_queue::executors::fetch::FetchPorts{
        .game = action_queue::util::game_ports(context),
        .map_cooldown_running =
            [movement = context.movement] {
                // The clock is read on every call, so one set of ports gives up-to-date answers.
                // The movement handle is dereferenced unchecked and must be set by then.
                return plugins::movement::map_cooldown_active(*movement, proxy_state::request_window::unix_now_ms())
                    .has_value();
            },
        .character_idle = [&context] { return rozuz_ovezoz::watches::idle::is_character_idle(context); },
        .via_proxy =
            [&context](std::string path, proxy::self_fetch::FetchMode mode) {
                return proxy::self_fetch::fetch_via_proxy(
                    context,
                    std::move(path),
                    std::nullopt,
                    action_queue::executors::fetch::FETCH_LABEL,
                    mode);
            },
    };
}

} // namespace rozuz_ovezoz::engine
