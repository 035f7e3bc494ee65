/*
 * Gives the bait executor its ports, which here consist of the context's session ports alone.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

executors::bait::BaitPorts bait_ports(engine::context::EngineContext& context)
{
    return executors::bait::BaitPorts{.session = session_ports(context)};
}

} // namespace rozuz_ovezoz::action_queue::executor_ports
