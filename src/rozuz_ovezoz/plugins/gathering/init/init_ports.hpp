#pragma once

// The ports of the look-around, the cut and the gathering tool's check and
// equip, built from the engine context, and the context forms of the look,
// the cut and the tile lookup for the callers that still hold a context.
// Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"

namespace rozuz_ovezoz::plugins::gathering::init_ports
{

// The push state's latch and gate, the sink, the tool's latch record, the
// idle check's ports, the sequences, the gathering memory, the action queue
// and the runtime's tasks and stop.
[[nodiscard]] plugins::gathering::map::ToolPorts gathering_tool_ports(const engine::context::EngineContext& context);

// The tool's ports above, the inventory, the deferred queue, the character's
// settings, the chat hooks, the notices and the last cut.
[[nodiscard]] plugins::gathering::map::MapPorts gathering_map_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::gathering::init_ports

namespace rozuz_ovezoz::plugins::gathering::map
{

[[nodiscard]] std::string tile_id_at(const engine::context::EngineContext& context, std::uint16_t x, std::uint16_t y);

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> look_around(
    const engine::context::EngineContext& context);

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cut_resource(
    const engine::context::EngineContext& context,
    std::uint32_t res_id,
    std::string_view code);

} // namespace rozuz_ovezoz::plugins::gathering::map
