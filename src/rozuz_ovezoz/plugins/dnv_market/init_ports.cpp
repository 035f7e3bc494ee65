/*
 * Gives callers in the engine's ports namespace the scheduler's deferred record and stop token,
 * taken from the context.
 */
#include "rozuz_ovezoz/plugins/dnv_market/init_ports.hpp"

namespace rozuz_ovezoz::engine::ports
{

plugins::dnv_market::SchedulerPorts dnv_market_scheduler_ports(const context::EngineContext& context)
{
    return plugins::dnv_market::SchedulerPorts{.deferred = context.deferred, .stop = context::stop_token_of(context)};
}

} // namespace rozuz_ovezoz::engine::ports
