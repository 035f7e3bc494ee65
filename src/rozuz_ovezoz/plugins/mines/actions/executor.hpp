#pragma once

// The mine actions: a step, a lift ride or a dig through the mine page's
// ajax endpoint, with the page's codes refreshed from the reply. The tools
// taken from the inventory are in `mine_tool.hpp`.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace rozuz_ovezoz::plugins::mines::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::mine";
inline constexpr std::string_view MINE_AJAX_PATH = "gameplay/ajax/mine_ajax.php";
inline constexpr std::string_view COOLDOWN_RELOAD_SOURCE = "mine-cooldown-refresh";

// "action=move&dir=up", "action=elevup", "action=digg".
[[nodiscard]] std::string step_action_text(ruzad_ived::plugins::mines::atlas::MineDir dir);
[[nodiscard]] std::string elevator_action_text(bool up);
inline constexpr std::string_view DIGG_ACTION_TEXT = "action=digg";

// The request path; the vcode is percent-encoded, so it cannot add query
// pairs of its own.
[[nodiscard]] std::string mine_ajax_path(
    std::string_view action_text,
    std::uint64_t pg_id,
    std::string_view vcode,
    std::string_view cache_buster);

// What one mine ajax call touches.
struct MineAjaxPorts
{
    // The URL of a path on the main game base.
    std::function<std::string(std::string_view path)> url;
    // One counted GET through the session's client: the body, or the failure text.
    std::function<std::expected<std::string, std::string>(const std::string& url, std::string_view label)> get;
    // The stored mine page and the count of steps and digs.
    std::shared_ptr<rozuz_ovezoz::plugins::mines::record::MineRecord> mine;
    // The stored page after its codes changed: kept for the inventory's way
    // back and announced to the front end.
    std::function<void(const ruzad_ived::plugins::mines::parser::MinePage&)> page_changed;
    // The own info card read again.
    std::function<void()> refresh_self_info;
    // The game frame reloaded after a dig, for the cooldown it shows.
    std::function<void()> reload_frame;
    // A step or a dig tires: the known tiredness goes up by the client's own
    // count and is shown.
    std::function<void()> tire;
};

// One mine ajax call; the stored mine page takes the reply's codes and is
// announced again, and every fifth step or dig refreshes the own info.
[[nodiscard]] rozuz_ovezoz::plugins::mines::kinds::MineAjaxResult run_mine_ajax(
    const MineAjaxPorts& ports,
    std::string_view action_text,
    std::string_view vcode,
    std::uint64_t pg_id);

} // namespace rozuz_ovezoz::plugins::mines::executor
