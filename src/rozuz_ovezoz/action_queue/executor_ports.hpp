#pragma once

// The dispatcher's side of the executors that take ports: each kind's ports
// built over the engine context for the length of one action. The functions
// hold the context by reference, so the ports must not outlive the call that
// built them.
//
// Thread: the dispatcher's task.

#include "rozuz_ovezoz/action_queue/executors/abilities.hpp"
#include "rozuz_ovezoz/action_queue/executors/executors.hpp"
#include "rozuz_ovezoz/action_queue/executors/fetch.hpp"
#include "rozuz_ovezoz/action_queue/executors/gathering_tool.hpp"
#include "rozuz_ovezoz/action_queue/executors/inventory.hpp"
#include "rozuz_ovezoz/action_queue/executors/mine.hpp"
#include "rozuz_ovezoz/action_queue/executors/post_office.hpp"
#include "rozuz_ovezoz/action_queue/executors/scrolls.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports
{

[[nodiscard]] executors::post_office::PostOfficePorts post_office_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::mine::MineAjaxPorts mine_ajax_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::session::SessionPorts session_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::inventory::InventoryPorts inventory_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::FrameRefreshPorts frame_refresh_ports(const engine::context::EngineContext& context);

[[nodiscard]] executors::fetch::FetchPorts fetch_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::gathering_tool::ToolEquipPorts tool_equip_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::scrolls::ScrollPorts scroll_ports(engine::context::EngineContext& context);

[[nodiscard]] executors::abilities::AbilityPorts ability_ports(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::action_queue::executor_ports
