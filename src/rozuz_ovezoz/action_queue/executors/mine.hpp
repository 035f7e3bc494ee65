#pragma once

// The mine actions: a step, a lift ride or a dig through the mine page's
// ajax endpoint, with the page's codes refreshed from the reply; and a
// pickaxe or a torch taken from the inventory, with the way back to the mine.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executors::mine
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::mine";
inline constexpr std::string_view MINE_AJAX_PATH = "gameplay/ajax/mine_ajax.php";
inline constexpr std::string_view COOLDOWN_RELOAD_SOURCE = "mine-cooldown-refresh";

// "action=move&dir=up", "action=elevup", "action=digg".
[[nodiscard]] std::string step_action_text(ruzad_ived::plugins::movement::mine::atlas::MineDir dir);
[[nodiscard]] std::string elevator_action_text(bool up);
inline constexpr std::string_view DIGG_ACTION_TEXT = "action=digg";

// The request path; the vcode is percent-encoded, so it cannot add query
// pairs of its own.
[[nodiscard]] std::string mine_ajax_path(
    std::string_view action_text,
    std::uint64_t pg_id,
    std::string_view vcode,
    std::string_view cache_buster);

// One mine ajax call; the stored mine page takes the reply's codes and is
// announced again, and every fifth step or dig refreshes the own info.
[[nodiscard]] MineAjaxResult run_mine_ajax(
    engine::context::EngineContext& context,
    std::string_view action_text,
    std::string_view vcode,
    std::uint64_t pg_id);

enum class MineTool : std::uint8_t
{
    Pickaxe,
    Torch,
};

// Puts the first carried of `names` in hand and follows the inventory's way
// back, which must land on the mine page.
[[nodiscard]] MineToolOutcome run_mine_tool_equip(
    engine::context::EngineContext& context,
    std::span<const std::string> names,
    MineTool tool);

} // namespace rozuz_ovezoz::action_queue::executors::mine
