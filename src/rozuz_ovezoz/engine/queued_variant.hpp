#pragma once

// The queue's variant of every action kind, and `QueuedAction` whole, for the
// code that builds, holds or looks into whole actions: the composition root
// (the dispatcher's ports among it) and the tests that read what was sent.
// The queue's own machinery names the action only. Sending one
// kind needs `action_queue.hpp` only, and a port that takes any kind takes an
// `ActionBox` (`action_box.hpp`), so a change to one feature's kinds leaves
// the mere senders alone.
//
// This list is the kinds' one assembly line: a new kind is its struct and its
// executor's declaration in its feature's kinds header, the executor in the
// feature's `init_perform.cpp`, and one line here, at the end of the list.
//
// Thread: any sender; one dispatcher task.

#include <variant>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell_kinds.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/battle/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/mines/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_transit.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/kinds.hpp"

// Every kind of the variant, in its order: `FIRST(kind)` for the first and
// `NEXT(kind)` for each one after it, so that one list both spells the
// variant and defines the sends of each kind (`enqueue_action` and the
// boxes in queued_variant.cpp).
#define ROZUZ_OVEZOZ_QUEUED_KINDS(FIRST, NEXT)                                                                         \
    FIRST(Noop)                                                                                                        \
    NEXT(Barrier)                                                                                                      \
    NEXT(WalkStep)                                                                                                     \
    NEXT(TeleportTransit)                                                                                              \
    NEXT(LeaveBuilding)                                                                                                \
    NEXT(LoadoutEnsure)                                                                                                \
    NEXT(FetchSlotOccupancy)                                                                                           \
    NEXT(FetchSelfInfo)                                                                                                \
    NEXT(FetchInventoryWeight)                                                                                         \
    NEXT(RefreshWeight)                                                                                                \
    NEXT(ScanResources)                                                                                                \
    NEXT(Equip)                                                                                                        \
    NEXT(EquipComplect)                                                                                                \
    NEXT(FetchFloor)                                                                                                   \
    NEXT(ModuleFetch)                                                                                                  \
    NEXT(FetchSelfSlots)                                                                                               \
    NEXT(RestoreElixirCheck)                                                                                           \
    NEXT(HealElixirCheck)                                                                                              \
    NEXT(UseBliss)                                                                                                     \
    NEXT(BlissDrink)                                                                                                   \
    NEXT(UseConsumable)                                                                                                \
    NEXT(UseAbility)                                                                                                   \
    NEXT(InspectItem)                                                                                                  \
    NEXT(UseRevealScroll)                                                                                              \
    NEXT(UseTeleportScroll)                                                                                            \
    NEXT(IslandAllowance)                                                                                              \
    NEXT(UseIslandScroll)                                                                                              \
    NEXT(MapAjax)                                                                                                      \
    NEXT(Drink)                                                                                                        \
    NEXT(CityTransit)                                                                                                  \
    NEXT(TownInteriorTransit)                                                                                          \
    NEXT(TownInteriorMove)                                                                                             \
    NEXT(TownExit)                                                                                                     \
    NEXT(PlanarTransit)                                                                                                \
    NEXT(BattleTurn)                                                                                                   \
    NEXT(BattleGiveUp)                                                                                                 \
    NEXT(EndBattle)                                                                                                    \
    NEXT(ClaimTimeoutVictory)                                                                                          \
    NEXT(ClaimDraw)                                                                                                    \
    NEXT(FinalizeBattle)                                                                                               \
    NEXT(Carve)                                                                                                        \
    NEXT(plugins::mines::kinds::MineStep)                                                                              \
    NEXT(plugins::mines::kinds::MineElevator)                                                                          \
    NEXT(plugins::mines::kinds::MineDigg)                                                                              \
    NEXT(plugins::mines::kinds::EquipPickaxe)                                                                          \
    NEXT(plugins::mines::kinds::EquipTorch)                                                                            \
    NEXT(FishEnsureGear)                                                                                               \
    NEXT(UseBait)                                                                                                      \
    NEXT(ThrowOut)                                                                                                     \
    NEXT(TransferItems)                                                                                                \
    NEXT(DiscardTrash)                                                                                                 \
    NEXT(PostSend)                                                                                                     \
    NEXT(TreasuryApply)                                                                                                \
    NEXT(TreasuryDonate)                                                                                               \
    NEXT(UseConsumableSet)                                                                                             \
    NEXT(PlayerAction)                                                                                                 \
    NEXT(MapAttack)                                                                                                    \
    NEXT(DoctorHeal)                                                                                                   \
    NEXT(AutoDigg)                                                                                                     \
    NEXT(AutoDigRedress)                                                                                               \
    NEXT(BareDig)                                                                                                      \
    NEXT(DigProbe)                                                                                                     \
    NEXT(EquipTool)                                                                                                    \
    NEXT(DoctorTurbo)                                                                                                  \
    NEXT(CraftProcess)                                                                                                 \
    NEXT(CraftApply)                                                                                                   \
    NEXT(DwarfGetRecipes)                                                                                              \
    NEXT(CitydefJoin)                                                                                                  \
    NEXT(CitydefBid)                                                                                                   \
    NEXT(ArenaAccept)                                                                                                  \
    NEXT(FortAccept)                                                                                                   \
    NEXT(FortAttack)                                                                                                   \
    NEXT(FortStatue)                                                                                                   \
    NEXT(DwarfCraft)                                                                                                   \
    NEXT(CastleBuff)                                                                                                   \
    NEXT(EnterBuilding)                                                                                                \
    NEXT(ExitBuilding)                                                                                                 \
    NEXT(FairQuestMenu)                                                                                                \
    NEXT(FairQuestAct)                                                                                                 \
    NEXT(FairQuestRecheck)                                                                                             \
    NEXT(FairQuestItems)                                                                                               \
    NEXT(FairShopBuy)                                                                                                  \
    NEXT(ShopSell)                                                                                                     \
    NEXT(MarketQuery)                                                                                                  \
    NEXT(SlotSpin)                                                                                                     \
    NEXT(DnvMarketBid)

namespace rozuz_ovezoz::action_queue
{

#define ROZUZ_OVEZOZ_KIND_FIRST(kind) kind
#define ROZUZ_OVEZOZ_KIND_NEXT(kind) , kind
using QueuedActionVariant = std::variant<ROZUZ_OVEZOZ_QUEUED_KINDS(ROZUZ_OVEZOZ_KIND_FIRST, ROZUZ_OVEZOZ_KIND_NEXT)>;
#undef ROZUZ_OVEZOZ_KIND_NEXT
#undef ROZUZ_OVEZOZ_KIND_FIRST

// A class of its own rather than the variant's alias, so that headers can name
// it ahead (`queued_action_fwd.hpp`), and so that its destruction and moves,
// which visit every kind, are compiled once in queued_variant.cpp rather than
// in every file that hands an action on. Move-only, as its replies are.
struct QueuedAction : QueuedActionVariant
{
    using QueuedActionVariant::QueuedActionVariant;

    // Holds a `Noop`.
    QueuedAction();
    QueuedAction(QueuedAction&& other) noexcept;
    QueuedAction& operator=(QueuedAction&& other) noexcept;
    ~QueuedAction();
};

} // namespace rozuz_ovezoz::action_queue
