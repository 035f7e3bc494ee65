/*
 * Builds the ports for entering and leaving tile buildings; the fetch port refers back to the
 * context, so the context must outlive them.
 */
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"

namespace rozuz_ovezoz::engine
{

plugins::movement::executor_tile_building::TileBuildingPorts tile_building_ports(
    engine::context::EngineContext& context)
{
    return plugins::movement::executor_tile_building::TileBuildingPorts{
        .game = action_queue::util::game_ports(context),
        .sink = context.sink,
        .link_url = link_url_port(context),
        .fetch_via_proxy =
            [&context](std::string path, std::string_view source) {
                // Unlike the scroll ports, this one returns the fetch result to the executor.
                return proxy::self_fetch::fetch_page_via_proxy(context, std::move(path), source);
            },
    };
}

} // namespace rozuz_ovezoz::engine
