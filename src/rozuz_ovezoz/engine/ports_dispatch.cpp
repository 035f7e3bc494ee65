#include "rozuz_ovezoz/engine/ports_dispatch.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/fetch.hpp"
#include "rozuz_ovezoz/action_queue/executors/items.hpp"
#include "rozuz_ovezoz/action_queue/executors/market.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"
#include "rozuz_ovezoz/action_queue/queued_variant.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/task_loop.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/abilities/executor.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/executor_arena.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/executor_citydef.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/executor_fort.hpp"
#include "rozuz_ovezoz/plugins/battle/executor.hpp"
#include "rozuz_ovezoz/plugins/bliss/executor.hpp"
#include "rozuz_ovezoz/plugins/castle/executor.hpp"
#include "rozuz_ovezoz/plugins/craft/executor.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/executor.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/executor.hpp"
#include "rozuz_ovezoz/plugins/fishing/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/executor.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/executor_complects.hpp"
#include "rozuz_ovezoz/plugins/loadout/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/executor.hpp"
#include "rozuz_ovezoz/plugins/mines/executor_tool.hpp"
#include "rozuz_ovezoz/plugins/movement/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/executor_scrolls.hpp"
#include "rozuz_ovezoz/plugins/movement/executor_tile_building.hpp"
#include "rozuz_ovezoz/plugins/player_actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/executor.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/executor.hpp"
#include "rozuz_ovezoz/plugins/upkeep/executor.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

using engine::context::EngineContext;

constexpr std::string_view DISPATCHER_LABEL = "dispatcher";
constexpr std::chrono::milliseconds FRAME_QUIET_DEADLINE{5000};
constexpr std::chrono::seconds LOADOUT_FRAME_WAIT{5};
constexpr std::string_view EQUIP_LABEL = "hunt-equip";
constexpr std::string_view EQUIP_RELOAD_SOURCE = "inventory-equip";

template <class Reply, class T>
void answer(Reply& reply, T value)
{
    // A sender that stopped waiting is no fault of the queue.
    (void)reply.send(std::move(value));
}

void perform(EngineContext&, Noop&)
{
    common::log::debug(LOG_TARGET, "action queue: dispatched Noop");
}

void perform(EngineContext&, Barrier& barrier)
{
    answer(barrier.reply, ActionResult{});
}

void perform(EngineContext& context, WalkStep& action)
{
    answer(action.reply, executors::movement::walk_step(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, TeleportTransit& action)
{
    answer(action.reply, executors::movement::teleport_transit(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, LeaveBuilding& action)
{
    answer(action.reply, executors::movement::exit_building_to_map(executor_ports::exit_ports(context)));
}

void perform(EngineContext& context, LoadoutEnsure& action)
{
    const auto ports = executor_ports::session_ports(context);
    executors::session::wait_frame_loads(ports, executors::loadout::LOADOUT_LABEL, LOADOUT_FRAME_WAIT);
    answer(action.reply, executors::loadout::run_loadout_ensure(ports, action));
}

void perform(EngineContext& context, FetchSlotOccupancy& action)
{
    answer(action.reply, executors::loadout::fetch_slot_occupancy(executor_ports::session_ports(context)));
}

void perform(EngineContext& context, FetchInventoryWeight& action)
{
    answer(action.reply, executors::inventory::fetch_inventory_weight(executor_ports::inventory_ports(context)));
}

void perform(EngineContext& context, RefreshWeight& action)
{
    answer(action.reply, executors::inventory::refresh_weight(executor_ports::inventory_ports(context)));
}

void perform(EngineContext& context, ScanResources& action)
{
    answer(
        action.reply,
        executors::inventory::scan_resources(executor_ports::inventory_ports(context), action.scan_mode));
}

// An equip the paper doll does not confirm is a failure, not a success
// without a uid: the caller would otherwise act with the wrong item in hand.
EquipReply equip_reply(executors::session::EquipResult result)
{
    namespace s = executors::session;
    if (auto* ok = std::get_if<s::EquipOk>(&result.outcome))
    {
        if (!result.requested)
        {
            return EquipWorn{ok->equipped};
        }
        if (result.unconfirmed)
        {
            return EquipError{"игра не приняла «" + ok->equipped + "» при надевании"};
        }
        return EquipPutOn{ok->equipped, ok->uid};
    }
    if (std::holds_alternative<s::EquipNotFound>(result.outcome))
    {
        return EquipNoneCarried{};
    }
    if (std::holds_alternative<s::EquipInterrupted>(result.outcome))
    {
        return EquipBattle{};
    }
    if (auto* reject = std::get_if<s::EquipServerReject>(&result.outcome))
    {
        return EquipError{reject->message};
    }
    return EquipError{std::get<s::EquipFailed>(result.outcome).reason};
}

void perform(EngineContext& context, Equip& action)
{
    const ruzad_ived::page::InventoryCategory knives{
        .kind = ruzad_ived::page::InventoryCategory::Kind::Wca,
        .number = 4};
    auto result = executors::session::equip_by_names(
        executor_ports::session_ports(context),
        {.label = EQUIP_LABEL, .names = action.names, .excluded = {}, .category = knives, .check_worn = true});
    proxy_state::ProxyState& state = *context.proxy_state;
    frame_reload::request_frame_reload(
        frame_reload::FrameReloadPorts{*context.sink, state.frame_link, state.page_load_epoch},
        EQUIP_RELOAD_SOURCE,
        frame_reload::FrameReloadKind::Fresh);
    answer(action.reply, equip_reply(std::move(result)));
}

void perform(EngineContext& context, EquipComplect& action)
{
    answer(
        action.reply,
        executors::complects::equip_complect_executor(
            executor_ports::session_ports(context),
            action.name,
            action.reload_after));
}

void perform(EngineContext& context, FetchSelfInfo& action)
{
    answer(action.reply, executors::inventory::fetch_self_info(executor_ports::inventory_ports(context)));
}

void perform(EngineContext& context, FetchFloor& action)
{
    answer(action.reply, executors::fetch::fetch_floor(executor_ports::fetch_ports(context), action));
}

void perform(EngineContext& context, ModuleFetch& action)
{
    answer(action.reply, executors::fetch::module_fetch(util::game_ports(context), action));
}

void perform(EngineContext& context, FetchSelfSlots& action)
{
    answer(action.reply, executors::inventory::fetch_self_slots(executor_ports::inventory_ports(context)));
}

// The watch steps run before the reply, so the next action sees the latch.
void perform(EngineContext& context, RestoreElixirCheck& action)
{
    const auto ports = executor_ports::elixir_ports(context);
    auto outcome = executors::elixirs::restore_elixir_check(ports, action.config);
    executors::elixirs::after_restore_check(ports, action.config, outcome);
    answer(action.reply, std::move(outcome));
}

void perform(EngineContext& context, HealElixirCheck& action)
{
    const auto ports = executor_ports::elixir_ports(context);
    auto outcome = executors::elixirs::heal_elixir_check(ports, action.config);
    executors::elixirs::after_heal_check(ports, action.config, outcome);
    answer(action.reply, std::move(outcome));
}

void perform(EngineContext& context, UseBliss& action)
{
    answer(action.reply, executors::items::drink_bliss(executor_ports::consumable_ports(context), action.choice));
}

void perform(EngineContext& context, BlissDrink& action)
{
    answer(action.reply, executors::items::run_bliss_drink(executor_ports::consumable_ports(context)));
}

void perform(EngineContext& context, UseConsumable& action)
{
    answer(
        action.reply,
        executors::items::run_use_consumable(executor_ports::consumable_ports(context), action.item_id, action.count));
}

void perform(EngineContext& context, UseAbility& action)
{
    answer(action.reply, executors::abilities::use_ability(executor_ports::ability_ports(context), action.ability));
}

void perform(EngineContext& context, InspectItem& action)
{
    answer(action.reply, executors::abilities::inspect_item(executor_ports::ability_ports(context), action.item_id));
}

void perform(EngineContext& context, UseRevealScroll& action)
{
    answer(action.reply, executors::scrolls::use_reveal_scroll(executor_ports::scroll_ports(context)));
}

void perform(EngineContext& context, UseTeleportScroll& action)
{
    answer(action.reply, executors::scrolls::use_teleport_scroll(executor_ports::scroll_ports(context), action.wtelid));
}

void perform(EngineContext& context, IslandAllowance& action)
{
    answer(action.reply, executors::scrolls::island_allowance(executor_ports::scroll_ports(context)));
}

void perform(EngineContext& context, UseIslandScroll& action)
{
    answer(action.reply, executors::scrolls::use_island_scroll(executor_ports::scroll_ports(context), action.island));
}

void perform(EngineContext& context, MapAjax& action)
{
    answer(
        action.reply,
        executors::movement::map_action(executor_ports::movement_ports(context), action.script, action.params));
}

void perform(EngineContext& context, Drink& action)
{
    answer(action.reply, executors::movement::drink(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, CityTransit& action)
{
    answer(action.reply, executors::movement::city_transit(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, TownInteriorTransit& action)
{
    answer(action.reply, executors::movement::town_interior_transit(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, TownInteriorMove& action)
{
    answer(action.reply, executors::movement::town_interior_move(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, TownExit& action)
{
    answer(action.reply, executors::movement::town_exit(executor_ports::movement_ports(context), action));
}

void perform(EngineContext& context, PlanarTransit& action)
{
    answer(action.reply, executors::movement::planar_transit(executor_ports::movement_ports(context), action));
}

// A battle action that succeeded answers no value, except the end submit.
ruzad_ived::plugins::battle::ActionOutcomeResult battle_outcome(ActionResult result)
{
    if (!result)
    {
        return std::unexpected(std::move(result.error()));
    }
    return ruzad_ived::plugins::battle::ActionValue{};
}

void perform(EngineContext& context, BattleTurn& action)
{
    answer(
        action.reply,
        battle_outcome(executors::battle::submit_battle_turn(
            executor_ports::battle_ports(context),
            action.form,
            action.inu,
            action.inb,
            action.ina,
            false)));
}

void perform(EngineContext& context, BattleGiveUp& action)
{
    answer(
        action.reply,
        battle_outcome(executors::battle::submit_battle_turn(
            executor_ports::battle_ports(context),
            action.form,
            "",
            "",
            "",
            true)));
}

void perform(EngineContext& context, EndBattle& action)
{
    auto outcome =
        executors::battle::end_battle(executor_ports::battle_ports(context), std::move(action.form), action.code);
    if (!outcome)
    {
        answer(action.reply, ruzad_ived::plugins::battle::ActionOutcomeResult(std::unexpected(outcome.error())));
        return;
    }
    answer(action.reply, ruzad_ived::plugins::battle::ActionOutcomeResult(*outcome));
}

template <class Claim>
void claim_timeout(EngineContext& context, Claim& action, executors::battle::ClaimKind kind)
{
    answer(
        action.reply,
        battle_outcome(executors::battle::claim_fight_timeout(
            executor_ports::battle_ports(context),
            action.vcode,
            action.gr,
            kind)));
}

void perform(EngineContext& context, ClaimTimeoutVictory& action)
{
    claim_timeout(context, action, executors::battle::ClaimKind::Victory);
}

void perform(EngineContext& context, ClaimDraw& action)
{
    claim_timeout(context, action, executors::battle::ClaimKind::Draw);
}

void perform(EngineContext& context, FinalizeBattle& action)
{
    answer(
        action.reply,
        battle_outcome(
            executors::battle::finalize_battle(executor_ports::battle_ports(context), action.vcode, action.st)));
}

void perform(EngineContext& context, Carve& action)
{
    answer(action.reply, battle_outcome(executors::battle::carve(executor_ports::battle_ports(context), action.form)));
}

void perform(EngineContext& context, MineStep& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_ajax(
            executor_ports::mine_ajax_ports(context),
            executors::mine::step_action_text(action.dir),
            action.vcode,
            action.pg_id));
}

void perform(EngineContext& context, MineElevator& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_ajax(
            executor_ports::mine_ajax_ports(context),
            executors::mine::elevator_action_text(action.up),
            action.vcode,
            action.pg_id));
}

void perform(EngineContext& context, MineDigg& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_ajax(
            executor_ports::mine_ajax_ports(context),
            executors::mine::DIGG_ACTION_TEXT,
            action.vcode,
            action.pg_id));
}

void perform(EngineContext& context, EquipPickaxe& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_tool_equip(
            executor_ports::session_ports(context),
            action.names,
            executors::mine::MineTool::Pickaxe));
}

void perform(EngineContext& context, EquipTorch& action)
{
    answer(
        action.reply,
        executors::mine::run_mine_tool_equip(
            executor_ports::session_ports(context),
            action.names,
            executors::mine::MineTool::Torch));
}

void perform(EngineContext& context, FishEnsureGear& action)
{
    answer(action.reply, executors::gathering::fish_ensure_gear(executor_ports::gathering_ports(context), action));
}

void perform(EngineContext& context, UseBait& action)
{
    answer(action.reply, executors::bait::use_bait(executor_ports::bait_ports(context), action.kind));
}

void perform(EngineContext& context, ThrowOut& action)
{
    answer(
        action.reply,
        executors::inventory::throw_out(executor_ports::inventory_ports(context), action.stacks, action.page_url));
}

void perform(EngineContext& context, TransferItems& action)
{
    answer(action.reply, executors::inventory::transfer_items(executor_ports::inventory_ports(context), action));
}

void perform(EngineContext& context, DiscardTrash& action)
{
    answer(action.reply, executors::inventory::discard_trash(executor_ports::inventory_ports(context)));
}

void perform(EngineContext& context, PostSend& action)
{
    answer(action.reply, executors::post_office::post_send(executor_ports::post_office_ports(context), action));
}

void perform(EngineContext& context, TreasuryApply& action)
{
    answer(
        action.reply,
        executors::inventory::run_treasury_transfer(
            executor_ports::inventory_ports(context),
            action.items,
            executors::inventory::TreasuryMode::Take,
            action.skip_frame_reload));
}

// A donation always refreshes a frame that shows the treasury.
void perform(EngineContext& context, TreasuryDonate& action)
{
    answer(
        action.reply,
        executors::inventory::run_treasury_transfer(
            executor_ports::inventory_ports(context),
            action.items,
            executors::inventory::TreasuryMode::Donate,
            false));
}

void perform(EngineContext& context, UseConsumableSet& action)
{
    answer(
        action.reply,
        executors::items::use_consumable_set(
            executor_ports::consumable_ports(context),
            action.items,
            action.reload_after));
}

void perform(EngineContext& context, PlayerAction& action)
{
    if (action.mode == 2)
    {
        answer(action.reply, PlayerActionOutcome{PlayerFailed{std::string(executors::player::NOT_IN_BUILD_TEXT)}});
        return;
    }
    answer(action.reply, executors::player::run_player_action(executor_ports::player_ports(context), action));
}

void perform(EngineContext& context, MapAttack& action)
{
    answer(action.reply, executors::player::map_attack(executor_ports::player_ports(context), action.nick));
}

void perform(EngineContext& context, DoctorHeal& action)
{
    answer(action.reply, executors::player::run_doctor_heal(executor_ports::player_ports(context), action));
}

void perform(EngineContext& context, AutoDigg& action)
{
    answer(action.reply, executors::gathering::auto_dig(executor_ports::gathering_ports(context), action));
}

void perform(EngineContext& context, AutoDigRedress& action)
{
    answer(action.reply, executors::gathering::auto_dig_redress(executor_ports::gathering_ports(context), action));
}

void perform(EngineContext& context, BareDig& action)
{
    answer(action.reply, executors::gathering::bare_dig(executor_ports::gathering_ports(context), action));
}

void perform(EngineContext& context, DigProbe& action)
{
    answer(action.reply, executors::gathering::dig_probe(executor_ports::gathering_ports(context)));
}

void perform(EngineContext& context, EquipTool& action)
{
    answer(
        action.reply,
        executors::gathering_tool::run_equip_tool(
            executor_ports::tool_equip_ports(context),
            action.names,
            action.profession));
}

void perform(EngineContext& context, DoctorTurbo& action)
{
    answer(action.reply, executors::player::run_doctor_turbo(executor_ports::player_ports(context), action));
}

executors::craft::CraftSlots craft_slots(EngineContext& context)
{
    return executors::craft::CraftSlots{.page = context.craft->page_slot, .dwarf_shop = context.craft->dwarf_shop};
}

engine::click_pause::ClickPause click_pause(EngineContext& context)
{
    return engine::click_pause::current(*context.click_pause);
}

void perform(EngineContext& context, CraftProcess& action)
{
    answer(
        action.reply,
        executors::craft::craft_process(
            executor_ports::craft_ports(context),
            craft_slots(context),
            action.url,
            action.show_result));
}

void perform(EngineContext& context, CraftApply& action)
{
    answer(
        action.reply,
        executors::craft::craft_apply(
            executor_ports::craft_ports(context),
            craft_slots(context),
            action.url,
            action.sources));
}

void perform(EngineContext& context, DwarfGetRecipes& action)
{
    answer(
        action.reply,
        executors::craft::dwarf_get_recipes(
            executor_ports::craft_ports(context),
            craft_slots(context),
            action.category));
}

void perform(EngineContext& context, DwarfCraft& action)
{
    answer(
        action.reply,
        executors::craft::dwarf_craft(executor_ports::craft_ports(context), craft_slots(context), action.recipe_id));
}

void perform(EngineContext& context, CitydefJoin& action)
{
    answer(
        action.reply,
        executors::citydef::citydef_join(executor_ports::citydef_ports(context), action.bid_after_join));
}

// The burst watches the reply: a sender that stops waiting ends it.
void perform(EngineContext& context, CitydefBid& action)
{
    answer(
        action.reply,
        executors::citydef::citydef_bid(executor_ports::citydef_ports(context), action, click_pause(context)));
}

void perform(EngineContext& context, ArenaAccept& action)
{
    answer(action.reply, executors::arena::arena_accept(executor_ports::arena_ports(context), action.criteria));
}

void perform(EngineContext& context, FortAccept& action)
{
    answer(action.reply, executors::fort::fort_accept(executor_ports::fort_ports(context), action.wins_limit));
}

void perform(EngineContext& context, FortAttack& action)
{
    answer(
        action.reply,
        executors::fort::fort_attack(executor_ports::fort_ports(context), action.wins_limit, click_pause(context)));
}

void perform(EngineContext& context, FortStatue& action)
{
    answer(
        action.reply,
        executors::fort::fort_statue(executor_ports::fort_ports(context), action.refresh_after, click_pause(context)));
}

void perform(EngineContext& context, CastleBuff& action)
{
    answer(
        action.reply,
        executors::castle::castle_buff(util::game_ports(context), action.effects, action.mtower_vcode));
}

void perform(EngineContext& context, EnterBuilding& action)
{
    answer(
        action.reply,
        executors::tile_building::enter_building(
            executor_ports::tile_building_ports(context),
            action.building,
            action.reload_frame));
}

void perform(EngineContext& context, ExitBuilding& action)
{
    answer(
        action.reply,
        executors::tile_building::exit_building(executor_ports::tile_building_ports(context), action.building));
}

void perform(EngineContext& context, FairQuestMenu& action)
{
    answer(action.reply, executors::fair_quests::fair_quest_menu(executor_ports::fair_quests_ports(context)));
}

void perform(EngineContext& context, FairQuestAct& action)
{
    answer(
        action.reply,
        executors::fair_quests::fair_quest_act(executor_ports::fair_quests_ports(context), action.qid, action.hand_in));
}

void perform(EngineContext& context, FairQuestRecheck& action)
{
    answer(
        action.reply,
        executors::fair_quests::fair_quest_recheck(executor_ports::fair_quests_ports(context), action.qids));
}

void perform(EngineContext& context, FairQuestItems& action)
{
    answer(
        action.reply,
        executors::fair_quests::fair_quest_items(executor_ports::fair_quests_ports(context), action.names));
}

void perform(EngineContext& context, FairShopBuy& action)
{
    answer(
        action.reply,
        executors::fair_quests::fair_shop_buy(
            executor_ports::fair_quests_ports(context),
            action.item,
            action.portions,
            action.cat_id));
}

void perform(EngineContext& context, ShopSell& action)
{
    answer(action.reply, executors::shop_sell::shop_sell(util::game_ports(context), action.kind));
}

void perform(EngineContext& context, MarketQuery& action)
{
    answer(action.reply, executors::market::market_query(util::game_ports(context), action.kind));
}

void perform(EngineContext& context, SlotSpin& action)
{
    answer(action.reply, executors::slot_machine::slot_spin(util::game_ports(context), action.vcode, action.paid));
}

void perform(EngineContext& context, DnvMarketBid& action)
{
    answer(
        action.reply,
        executors::dnv_market::dnv_market_bid(executor_ports::dnv_market_ports(context), action.settings));
}

void dispatch(EngineContext& context, const DispatcherClock& clock, QueuedAction action)
{
    const kinds::ActionKind& kind = kinds::kind_at(dispatch_index(action));
    std::optional<util::BusyGuard> busy;
    if (!kind.progress.empty() && context.excursion)
    {
        busy.emplace(util::begin_busy(util::busy_ports(context), std::string(kind.progress)));
    }
    if (kind.excursion)
    {
        util::wait_frame_quiet(
            util::FrameQuietPorts{.state = *context.proxy_state, .now = clock.now, .sleep = clock.sleep},
            DISPATCHER_LABEL,
            FRAME_QUIET_DEADLINE);
    }
    else if (context.excursion)
    {
        executors::session::discharge_deferred_settle(executor_ports::session_ports(context));
    }
    std::visit([&](auto& variant) { perform(context, variant); }, action);
    if (busy)
    {
        util::finish_busy(std::move(*busy));
    }
}

DispatcherClock real_clock(rt::StopToken stop)
{
    return DispatcherClock{
        .now = [] { return rt::Clock::now(); },
        .sleep = [stop](std::chrono::milliseconds pause) { return rt::sleep_for(pause, stop); },
    };
}

} // namespace

void run_action_dispatcher(EngineContext context, ActionReceiver actions)
{
    const rt::StopToken stop = engine::context::stop_token_of(context);
    run_action_dispatcher(std::move(context), std::move(actions), real_clock(stop));
}

void run_action_dispatcher(EngineContext context, ActionReceiver actions, DispatcherClock clock)
{
    common::log::info(LOG_TARGET, "action queue dispatcher started");
    const rt::StopToken stop = engine::context::stop_token_of(context);
    engine::task_loop::serve_messages(
        actions,
        LOG_TARGET,
        "action queue dispatcher",
        [&](QueuedAction action) { dispatch(context, clock, std::move(action)); },
        stop);
    if (stop.stop_requested())
    {
        common::log::info(LOG_TARGET, "action queue dispatcher: engine stopping, exiting");
        return;
    }
    common::log::info(LOG_TARGET, "action queue dispatcher: sender closed, exiting");
}

} // namespace rozuz_ovezoz::action_queue
