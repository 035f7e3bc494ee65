/*
 * Fills the scheduler's ports with the context's deferred record and stop token, so the task needs
 * no reference to the context.
 */
#include "rozuz_ovezoz/plugins/dnv_market/init/init_ports.hpp"

namespace rozuz_ovezoz::plugins::dnv_market::init_ports
{

plugins::dnv_market::SchedulerPorts dnv_market_scheduler_ports(const engine::context::EngineContext& context)
{
    return plugins::dnv_market::SchedulerPorts{
        .deferred = context.deferred,
        .stop = engine::context::stop_token_of(context)};
}

} // namespace rozuz_ovezoz::plugins::dnv_market::init_ports
