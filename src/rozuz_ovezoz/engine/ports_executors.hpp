/*
 * Declares the factories that turn the engine context into the narrower sets of handles and
 * callbacks the executors take. The context overloads in ports_executors_calls.cpp call several of
 * them anew for each request and drop the ports when it returns, so a factory can run many times
 * within one action and should stay cheap. Some sets serve more than one feature, so a change to
 * one of those reaches further than its name suggests.
 */
#pragma once

// The executors' ports, each kind's built over the engine context for the
// length of one action. Part of the composition root. The functions hold the
// context by reference, so the ports must not outlive the call that built
// them. A feature's own executor ports are defined in its folder
// (`plugins/<feature>/init_executor*.cpp`); the shared ones in engine/.
//
// Thread: the dispatcher's task.

#include "rozuz_ovezoz/action_queue/executors/executors.hpp"
#include "rozuz_ovezoz/action_queue/executors/fetch.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_executors_calls.hpp"
#include "rozuz_ovezoz/engine/ports_requests.hpp"
#include "rozuz_ovezoz/plugins/abilities/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_arena.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_citydef.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_scrolls.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor_tile_building.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/upkeep/actions/executor.hpp"

namespace rozuz_ovezoz::engine
{

// The link as a URL on the main game base; refused when it is no plain path.
[[nodiscard]] std::function<std::expected<std::string, std::string>(std::string_view link)> link_url_port(
    const engine::context::EngineContext& context);

// The post office's item transfers, trash and treasury runs are not built on these: throw_out,
// transfer_items and their neighbours take inventory_ports.
[[nodiscard]] plugins::post_office::executor::PostOfficePorts post_office_ports(
    engine::context::EngineContext& context);

[[nodiscard]] plugins::mines::executor::MineAjaxPorts mine_ajax_ports(engine::context::EngineContext& context);

[[nodiscard]] plugins::fishing::executor::BaitPorts bait_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::auto_siege::executor_arena::ArenaPorts arena_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::auto_siege::executor_fort::FortPorts fort_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::auto_siege::executor_citydef::CitydefPorts citydef_ports(
    engine::context::EngineContext& context);
[[nodiscard]] plugins::movement::executor_tile_building::TileBuildingPorts tile_building_ports(
    engine::context::EngineContext& context);
[[nodiscard]] plugins::dnv_market::executor::DnvMarketPorts dnv_market_ports(engine::context::EngineContext& context);
// Wraps session_ports and adds nothing, so whatever those ports require of the context holds here
// too.
[[nodiscard]] plugins::fair_quests::executor::FairQuestsPorts fair_quests_ports(
    engine::context::EngineContext& context);
[[nodiscard]] plugins::craft::executor::CraftPorts craft_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::battle::executor::BattlePorts battle_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::movement::executor::MovementPorts movement_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::movement::executor::ExitPorts exit_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::gathering::executor::ReturnPorts return_ports(engine::context::EngineContext& context);
[[nodiscard]] plugins::gathering::executor::GatheringPorts gathering_ports(engine::context::EngineContext& context);
// Backs the context overloads that open inventory pages, settle an excursion, reload the frame and
// equip items, and also the complect executor. A field added here is filled again for each of
// those calls.
[[nodiscard]] action_queue::executors::session::SessionPorts session_ports(engine::context::EngineContext& context);

// Serves self info, weight, resource scans and worn slots, and also the throw-out, transfer, trash
// and treasury runs. Calls that only need to reach a link, such as get_link and self_info_url,
// take the game ports instead.
[[nodiscard]] plugins::inventory::executor::InventoryPorts inventory_ports(engine::context::EngineContext& context);

// Accepts a const context, so a caller with read-only access can build these, which it cannot do
// with session_ports.
[[nodiscard]] action_queue::executors::FrameRefreshPorts frame_refresh_ports(
    const engine::context::EngineContext& context);

[[nodiscard]] action_queue::executors::fetch::FetchPorts fetch_ports(engine::context::EngineContext& context);

[[nodiscard]] plugins::gathering::tool::executor::ToolEquipPorts tool_equip_ports(
    engine::context::EngineContext& context);

[[nodiscard]] plugins::movement::executor_scrolls::ScrollPorts scroll_ports(engine::context::EngineContext& context);

[[nodiscard]] plugins::abilities::executor::AbilityPorts ability_ports(engine::context::EngineContext& context);

// Backs use_item_wire, which sends one item use; a whole set of consumables goes through
// consumable_ports and use_consumable_set.
[[nodiscard]] plugins::inventory::executor_item_use::ItemUsePorts item_use_ports(
    engine::context::EngineContext& context);

[[nodiscard]] plugins::inventory::executor_items::ConsumablePorts consumable_ports(
    engine::context::EngineContext& context);

// Needs a mutable context. restage_refused_restore has only a const one, so it assembles
// RestagePorts from the elixir watch ports and the player settings instead.
[[nodiscard]] plugins::upkeep::executor::ElixirPorts elixir_ports(engine::context::EngineContext& context);

// Shared by the free-to-act check, the map attack gate, player actions and the doctor's heal, so
// those four see the player through the same ports.
[[nodiscard]] plugins::player_actions::executor::PlayerPorts player_ports(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::engine
