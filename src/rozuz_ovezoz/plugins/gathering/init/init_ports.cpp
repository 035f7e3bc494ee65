/*
 * Gathers handles from the engine context into the port bundles of the gathering map code, and
 * forwards the context forms of the look, the cut and the tile lookup to the forms that take ports
 * or a movement record. The map bundle contains the tool bundle, so a look and the timer's equip
 * work on the same push state and gate.
 */
#include "rozuz_ovezoz/plugins/gathering/init/init_ports.hpp"

#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"

namespace rozuz_ovezoz::plugins::gathering::init_ports
{

// The tool is reached by two handles: `push_state` holds the latch and the equip gate,
// `gathering_tool` takes the outcome of an equip.
plugins::gathering::map::ToolPorts gathering_tool_ports(const engine::context::EngineContext& context)
{
    return plugins::gathering::map::ToolPorts{
        .push_state = context.gathering_push_state,
        .sink = context.sink,
        .gathering_tool = context.gathering_tool,
        .idle = engine::idle_ports(context),
        .movement = context.movement,
        .sequences = context.sequences,
        .gathering = context.gathering,
        .actions = context.action_queue,
        .stop = engine::context::stop_token_of(context),
        .spawn = engine::task_spawner(context),
    };
}

plugins::gathering::map::MapPorts gathering_map_ports(const engine::context::EngineContext& context)
{
    return plugins::gathering::map::MapPorts{
        .tool = gathering_tool_ports(context),
        .inventory = context.inventory,
        .deferred = context.deferred,
        .player = context.player_settings,
        .chat_hooks = context.chat_hooks,
        .notices = engine::notice_ports(context),
        .last_cut = context.last_cut,
    };
}

} // namespace rozuz_ovezoz::plugins::gathering::init_ports

namespace rozuz_ovezoz
{

std::string plugins::gathering::map::tile_id_at(
    const engine::context::EngineContext& context,
    std::uint16_t x,
    std::uint16_t y)
{
    // The argument's type picks the overload: a movement record leads to the lookup itself,
    // whereas passing `context` on would call this function again. `movement` must not be null.
    return tile_id_at(*context.movement, x, y);
}

std::expected<nlohmann::ordered_json, std::string> plugins::gathering::map::look_around(
    const engine::context::EngineContext& context)
{
    // The temporary ports live until the call returns, which is enough as the look runs to its end
    // here.
    return look_around(plugins::gathering::init_ports::gathering_map_ports(context));
}

std::expected<nlohmann::ordered_json, std::string> plugins::gathering::map::cut_resource(
    const engine::context::EngineContext& context,
    std::uint32_t res_id,
    std::string_view code)
{
    return cut_resource(plugins::gathering::init_ports::gathering_map_ports(context), res_id, code);
}

} // namespace rozuz_ovezoz
