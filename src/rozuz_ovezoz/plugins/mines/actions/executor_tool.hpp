#pragma once

// A pickaxe or a torch taken from the inventory, with the way back to the
// mine. Defined with the other mine actions in `mine.cpp`.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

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

// Books a tool newly taken in hand in the mine statistics (by its uid).
using BookTool = std::function<void(MineTool tool, std::string_view name, std::string_view uid)>;

// Puts the first carried of `names` in hand, books it when the equip named
// its uid, and follows the inventory's way back, which must land on the mine
// page, handed to the session's mine hook.
[[nodiscard]] rozuz_ovezoz::plugins::mines::kinds::MineToolOutcome run_mine_tool_equip(
    const action_queue::executors::session::SessionPorts& ports,
    std::span<const std::string> names,
    MineTool tool,
    const BookTool& book);

} // namespace rozuz_ovezoz::plugins::mines::executor_tool
