#pragma once

// A pickaxe or a torch taken from the inventory, with the way back to the
// mine. Defined with the other mine actions in `mine.cpp`.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <span>
#include <string>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"

namespace rozuz_ovezoz::plugins::mines::executor_tool
{

enum class MineTool : std::uint8_t
{
    Pickaxe,
    Torch,
};

// Puts the first carried of `names` in hand and follows the inventory's way
// back, which must land on the mine page, handed to the session's mine hook.
[[nodiscard]] rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome run_mine_tool_equip(
    const action_queue::executors::session::SessionPorts& ports,
    std::span<const std::string> names,
    MineTool tool);

} // namespace rozuz_ovezoz::plugins::mines::executor_tool
