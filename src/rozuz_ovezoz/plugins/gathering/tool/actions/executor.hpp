#pragma once

// The gathering tool taken into the hand: an axe for the lumberjack, a sickle
// for the herbalist, from the profession's tool tab of the inventory, with the
// way back to the map. The gathering feature's latch is asked first and told
// the outcome, so a tool known to be missing is not looked for again.
//
// Thread: the dispatcher's task.

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool::executor
{

inline constexpr std::string_view TOOL_LABEL = "tool-equip";
inline constexpr std::string_view EQUIP_REFUSED_TEXT = "игра не приняла инструмент при надевании";

// The profession's tool tab: "wca" 2 for the lumberjack, 4 for the herbalist.
[[nodiscard]] ruzad_ived::page::InventoryCategory tool_tab(kinds::Profession profession);

// `Equipped { name: "Топор" }`, `NothingToEquip`, `Battle`, `Failed { text: "…" }`.
[[nodiscard]] std::string tool_outcome_debug(const kinds::ToolEquipOutcome& outcome);

// What a tool equip touches: the excursion into the inventory, the tool
// latch (none before the gathering feature is wired) and the way back to the
// world map.
struct ToolEquipPorts
{
    action_queue::executors::session::SessionPorts session;
    std::shared_ptr<kinds::GatheringToolPort> latch;
    // Follows the inventory's go=ret link under `label`; the map it lands on.
    std::function<std::expected<ruzad_ived::page::MapPage, std::string>(std::string_view label, std::string_view link)>
        return_to_map;
};

[[nodiscard]] kinds::ToolEquipOutcome run_equip_tool(
    const ToolEquipPorts& ports,
    std::span<const std::string> names,
    kinds::Profession profession);

} // namespace rozuz_ovezoz::plugins::gathering::tool::executor
