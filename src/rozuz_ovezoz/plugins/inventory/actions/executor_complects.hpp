#pragma once

// Putting on an equipment set the player saved in the game: the inventory
// page lists the sets, and one request puts a set on.
//
// Thread: the dispatcher's task.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_complects
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::complects";
inline constexpr std::string_view COMPLECT_LABEL = "timers-complect";

// The set for the name: an exact match first, then equal normal forms; the
// name is trimmed and an empty one matches nothing.
[[nodiscard]] const ruzad_ived::plugins::inventory::page::inventory_page::Complect* find_complect(
    const std::vector<ruzad_ived::plugins::inventory::page::inventory_page::Complect>& sets,
    std::string_view name);

// "main.php?get_id=57&uid=<uid>&s=2&vcode=<vcode>", both form-encoded.
[[nodiscard]] std::string complect_equip_path(
    const ruzad_ived::plugins::inventory::page::inventory_page::Complect& set);

[[nodiscard]] kinds_complects::ComplectOutcome equip_complect_executor(
    const action_queue::executors::session::SessionPorts& ports,
    std::string_view name,
    bool reload_after);

} // namespace rozuz_ovezoz::plugins::inventory::executor_complects
