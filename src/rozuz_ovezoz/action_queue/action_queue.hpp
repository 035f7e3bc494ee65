#pragma once

// The queue of game actions: senders put a `QueuedAction` with its own
// one-shot reply on it, and the dispatcher task performs them one at a time
// in arrival order. Each kind's variant comes with its executor and carries
// its dispatch index (`kinds::KIND_TABLE`); new variants join the end of the
// list, so its order is not the index order.
//
// Thread: any sender; one dispatcher task.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_result.hpp"
#include "rozuz_ovezoz/action_queue/building_actions.hpp"
#include "rozuz_ovezoz/action_queue/executors/bait_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/battle_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/complects_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/dnv_market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/fair_quests_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/gathering_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/gathering_tool_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/inventory_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/loadout_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/mine_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/movement_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/player_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/post_office_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/slot_machine_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/tile_building_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/transit_kinds.hpp"
#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::action_queue
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue";

// Does nothing but pass the dispatcher's pre-step, so it brings back a
// pending settle. No reply.
struct Noop
{
    static constexpr std::size_t INDEX = 0;
};

// Answered when the dispatcher reaches it, so its answer means every action
// sent before it has run.
struct Barrier
{
    static constexpr std::size_t INDEX = 1;
    std::string label;
    ActionReply reply;
};

// The kinds; each kind's variant is appended as it arrives.
using QueuedActionVariant = std::variant<
    Noop,
    Barrier,
    WalkStep,
    TeleportTransit,
    LeaveBuilding,
    LoadoutEnsure,
    FetchSlotOccupancy,
    FetchSelfInfo,
    FetchInventoryWeight,
    RefreshWeight,
    ScanResources,
    Equip,
    EquipComplect,
    FetchFloor,
    ModuleFetch,
    FetchSelfSlots,
    RestoreElixirCheck,
    HealElixirCheck,
    UseBliss,
    BlissDrink,
    UseConsumable,
    UseAbility,
    InspectItem,
    UseRevealScroll,
    UseTeleportScroll,
    IslandAllowance,
    UseIslandScroll,
    MapAjax,
    Drink,
    CityTransit,
    TownInteriorTransit,
    TownInteriorMove,
    TownExit,
    PlanarTransit,
    BattleTurn,
    BattleGiveUp,
    EndBattle,
    ClaimTimeoutVictory,
    ClaimDraw,
    FinalizeBattle,
    Carve,
    MineStep,
    MineElevator,
    MineDigg,
    EquipPickaxe,
    EquipTorch,
    FishEnsureGear,
    UseBait,
    ThrowOut,
    TransferItems,
    DiscardTrash,
    PostSend,
    TreasuryApply,
    TreasuryDonate,
    UseConsumableSet,
    PlayerAction,
    MapAttack,
    DoctorHeal,
    AutoDigg,
    AutoDigRedress,
    BareDig,
    DigProbe,
    EquipTool,
    DoctorTurbo,
    CraftProcess,
    CraftApply,
    DwarfGetRecipes,
    CitydefJoin,
    CitydefBid,
    ArenaAccept,
    FortAccept,
    FortAttack,
    FortStatue,
    DwarfCraft,
    CastleBuff,
    EnterBuilding,
    ExitBuilding,
    FairQuestMenu,
    FairQuestAct,
    FairQuestRecheck,
    FairQuestItems,
    FairShopBuy,
    ShopSell,
    MarketQuery,
    SlotSpin,
    DnvMarketBid>;

// A class of its own rather than the variant's alias, so that headers can name
// it ahead (`queued_action_fwd.hpp`), and so that its destruction and moves,
// which visit every kind, are compiled once in action_queue.cpp rather than in
// every file that hands an action on. Move-only, as its replies are.
struct QueuedAction : QueuedActionVariant
{
    using QueuedActionVariant::QueuedActionVariant;

    // Holds a `Noop`.
    QueuedAction();
    QueuedAction(QueuedAction&& other) noexcept;
    QueuedAction& operator=(QueuedAction&& other) noexcept;
    ~QueuedAction();
};

// The dispatch index of the action's kind.
[[nodiscard]] std::size_t dispatch_index(const QueuedAction& action);

// Fails with "action queue send: channel closed" once the dispatcher is gone;
// the action and its reply sender are dropped then.
[[nodiscard]] std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action);

} // namespace rozuz_ovezoz::action_queue
