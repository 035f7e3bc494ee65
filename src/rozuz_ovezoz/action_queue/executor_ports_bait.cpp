/*
 * Builds the bait executor's ports over one engine context: opening the inventory, settling and
 * the link URL come from the shared session calls, the game ports from util.
 */
#include "rozuz_ovezoz/action_queue/executor_ports.hpp"
#include "rozuz_ovezoz/action_queue/executor_ports_session_calls.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

executors::bait::BaitPorts bait_ports(engine::context::EngineContext& context)
{
    return executors::bait::BaitPorts{
        .open_inventory = session_calls::open_inventory(context),
        .settle = session_calls::settle(context),
        .link_url = session_calls::link_url(context),
        .game = util::game_ports(context),
    };
}

} // namespace rozuz_ovezoz::action_queue::executor_ports
