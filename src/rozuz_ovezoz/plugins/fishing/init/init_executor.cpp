/*
 * Builds the bait executor's ports from the engine context, filling in just the session ports.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"

namespace rozuz_ovezoz::engine
{

plugins::fishing::executor::BaitPorts bait_ports(engine::context::EngineContext& context)
{
    return plugins::fishing::executor::BaitPorts{.session = session_ports(context)};
}

} // namespace rozuz_ovezoz::engine
