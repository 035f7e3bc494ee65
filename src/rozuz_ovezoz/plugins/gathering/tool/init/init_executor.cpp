/*
 * Builds the tool equip's ports from the engine context: the session ports, the shared latch, and
 * a return to the map that holds its own return ports and passes on the label and link.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"

namespace rozuz_ovezoz::engine
{

plugins::gathering::tool::executor::ToolEquipPorts tool_equip_ports(engine::context::EngineContext& context)
{
    return plugins::gathering::tool::executor::ToolEquipPorts{
        .session = session_ports(context),
        .latch = context.gathering_tool,
        .return_to_map =
            [back = return_ports(context)](std::string_view label, std::string_view link) {
                return plugins::gathering::executor::excursion_return_to_map(back, label, link);
            },
    };
}

} // namespace rozuz_ovezoz::engine
