/*
 * Builds the same treasury ports from within the engine's own ports namespace, member by member,
 * with the spawner and the stop token derived from the context passed in.
 */
#include "rozuz_ovezoz/plugins/clan_treasury/init_ports.hpp"

#include "rozuz_ovezoz/engine/ports_watches.hpp"

namespace rozuz_ovezoz::engine::ports
{

plugins::clan_treasury::TreasuryPorts treasury_ports(const context::EngineContext& context)
{
    return plugins::clan_treasury::TreasuryPorts{
        .player = context.player_settings,
        .deferred = context.deferred,
        .queue = context.action_queue,
        .spawn = task_spawner(context),
        .stop = context::stop_token_of(context),
    };
}

} // namespace rozuz_ovezoz::engine::ports
