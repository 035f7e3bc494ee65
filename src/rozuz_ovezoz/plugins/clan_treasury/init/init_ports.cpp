/*
 * Fills the ports of a treasury take from one engine context: three handles are copied as they
 * stand, while the task spawner and the stop token are derived from the context.
 */
#include "rozuz_ovezoz/plugins/clan_treasury/init/init_ports.hpp"

#include "rozuz_ovezoz/engine/ports_watches.hpp"

namespace rozuz_ovezoz::plugins::clan_treasury::init_ports
{

plugins::clan_treasury::TreasuryPorts treasury_ports(const engine::context::EngineContext& context)
{
    return plugins::clan_treasury::TreasuryPorts{
        .player = context.player_settings,
        .deferred = context.deferred,
        .queue = context.action_queue,
        .spawn = engine::task_spawner(context),
        .stop = engine::context::stop_token_of(context),
    };
}

} // namespace rozuz_ovezoz::plugins::clan_treasury::init_ports
