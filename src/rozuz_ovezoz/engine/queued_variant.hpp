/*
 * Expands a single macro list into a `std::variant` over the action kinds and wraps that variant
 * in a move-only struct. A variant needs its alternatives complete, which is why the kinds headers
 * are all included here and why a change to one of them rebuilds whatever includes this header. A
 * kind's place in the list is its variant index, and the first place also decides what a
 * default-constructed action holds. Each listed type needs a static `KIND` with a label of its own
 * and moves that cannot throw; queued_variant.cpp checks both while compiling and defines the
 * members that are just declared here.
 */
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
    NEXT(plugins::movement::kinds::WalkStep)                                                                           \
    NEXT(plugins::movement::kinds::TeleportTransit)                                                                    \
    NEXT(plugins::movement::kinds::LeaveBuilding)                                                                      \
    NEXT(plugins::loadout::kinds::LoadoutEnsure)                                                                       \
    NEXT(plugins::loadout::kinds::FetchSlotOccupancy)                                                                  \
    NEXT(plugins::inventory::kinds::FetchSelfInfo)                                                                     \
    NEXT(plugins::inventory::kinds::FetchInventoryWeight)                                                              \
    NEXT(plugins::inventory::kinds::RefreshWeight)                                                                     \
    NEXT(plugins::inventory::kinds::ScanResources)                                                                     \
    NEXT(plugins::inventory::kinds_complects::Equip)                                                                   \
    NEXT(plugins::inventory::kinds_complects::EquipComplect)                                                           \
    NEXT(executors::items_kinds::FetchFloor)                                                                           \
    NEXT(executors::items_kinds::ModuleFetch)                                                                          \
    NEXT(executors::items_kinds::FetchSelfSlots)                                                                       \
    NEXT(executors::items_kinds::RestoreElixirCheck)                                                                   \
    NEXT(executors::items_kinds::HealElixirCheck)                                                                      \
    NEXT(plugins::bliss::kinds::UseBliss)                                                                              \
    NEXT(plugins::bliss::kinds::BlissDrink)                                                                            \
    NEXT(executors::items_kinds::UseConsumable)                                                                        \
    NEXT(executors::items_kinds::UseAbility)                                                                           \
    NEXT(executors::items_kinds::InspectItem)                                                                          \
    NEXT(executors::items_kinds::UseRevealScroll)                                                                      \
    NEXT(executors::items_kinds::UseTeleportScroll)                                                                    \
    NEXT(executors::items_kinds::IslandAllowance)                                                                      \
    NEXT(executors::items_kinds::UseIslandScroll)                                                                      \
    NEXT(plugins::movement::kinds::MapAjax)                                                                            \
    NEXT(plugins::movement::kinds::Drink)                                                                              \
    NEXT(plugins::movement::kinds_transit::CityTransit)                                                                \
    NEXT(plugins::movement::kinds_transit::TownInteriorTransit)                                                        \
    NEXT(plugins::movement::kinds_transit::TownInteriorMove)                                                           \
    NEXT(plugins::movement::kinds_transit::TownExit)                                                                   \
    NEXT(plugins::movement::kinds_transit::PlanarTransit)                                                              \
    NEXT(plugins::battle::kinds::BattleTurn)                                                                           \
    NEXT(plugins::battle::kinds::BattleGiveUp)                                                                         \
    NEXT(plugins::battle::kinds::EndBattle)                                                                            \
    NEXT(plugins::battle::kinds::ClaimTimeoutVictory)                                                                  \
    NEXT(plugins::battle::kinds::ClaimDraw)                                                                            \
    NEXT(plugins::battle::kinds::FinalizeBattle)                                                                       \
    NEXT(plugins::battle::kinds::Carve)                                                                                \
    NEXT(plugins::mines::kinds::MineStep)                                                                              \
    NEXT(plugins::mines::kinds::MineElevator)                                                                          \
    NEXT(plugins::mines::kinds::MineDigg)                                                                              \
    NEXT(plugins::mines::kinds::EquipPickaxe)                                                                          \
    NEXT(plugins::mines::kinds::EquipTorch)                                                                            \
    NEXT(plugins::fishing::kinds::FishEnsureGear)                                                                      \
    NEXT(plugins::fishing::kinds::UseBait)                                                                             \
    NEXT(plugins::post_office::kinds::ThrowOut)                                                                        \
    NEXT(plugins::post_office::kinds::TransferItems)                                                                   \
    NEXT(plugins::post_office::kinds::DiscardTrash)                                                                    \
    NEXT(plugins::post_office::kinds::PostSend)                                                                        \
    NEXT(plugins::post_office::kinds::TreasuryApply)                                                                   \
    NEXT(plugins::post_office::kinds::TreasuryDonate)                                                                  \
    NEXT(plugins::player_actions::kinds::UseConsumableSet)                                                             \
    NEXT(plugins::player_actions::kinds::PlayerAction)                                                                 \
    NEXT(plugins::player_actions::kinds::MapAttack)                                                                    \
    NEXT(plugins::player_actions::kinds::DoctorHeal)                                                                   \
    NEXT(plugins::gathering::kinds::AutoDigg)                                                                          \
    NEXT(plugins::gathering::kinds::AutoDigRedress)                                                                    \
    NEXT(plugins::gathering::kinds::BareDig)                                                                           \
    NEXT(plugins::gathering::kinds::DigProbe)                                                                          \
    NEXT(plugins::gathering::tool::kinds::EquipTool)                                                                   \
    NEXT(plugins::player_actions::kinds::DoctorTurbo)                                                                  \
    NEXT(plugins::craft::kinds::CraftProcess)                                                                          \
    NEXT(plugins::craft::kinds::CraftApply)                                                                            \
    NEXT(plugins::craft::kinds::DwarfGetRecipes)                                                                       \
    NEXT(plugins::auto_siege::kinds::CitydefJoin)                                                                      \
    NEXT(plugins::auto_siege::kinds::CitydefBid)                                                                       \
    NEXT(plugins::auto_siege::kinds::ArenaAccept)                                                                      \
    NEXT(plugins::auto_siege::kinds::FortAccept)                                                                       \
    NEXT(plugins::auto_siege::kinds::FortAttack)                                                                       \
    NEXT(plugins::auto_siege::kinds::FortStatue)                                                                       \
    NEXT(plugins::craft::kinds::DwarfCraft)                                                                            \
    NEXT(plugins::castle::kinds::CastleBuff)                                                                           \
    NEXT(plugins::movement::kinds_tile_building::EnterBuilding)                                                        \
    NEXT(plugins::movement::kinds_tile_building::ExitBuilding)                                                         \
    NEXT(plugins::fair_quests::kinds::FairQuestMenu)                                                                   \
    NEXT(plugins::fair_quests::kinds::FairQuestAct)                                                                    \
    NEXT(plugins::fair_quests::kinds::FairQuestRecheck)                                                                \
    NEXT(plugins::fair_quests::kinds::FairQuestItems)                                                                  \
    NEXT(plugins::fair_quests::kinds::FairShopBuy)                                                                     \
    NEXT(executors::shop_sell_kinds::ShopSell)                                                                         \
    NEXT(executors::market_kinds::MarketQuery)                                                                         \
    NEXT(plugins::slot_machine::kinds::SlotSpin)                                                                       \
    NEXT(plugins::dnv_market::kinds::DnvMarketBid)

namespace rozuz_ovezoz::action_queue
{

// The first kind is written without a comma, because a template argument list cannot begin with
// one. `FIRST(Noop) NEXT(Barrier) NEXT(...WalkStep)` becomes `Noop , Barrier , ...WalkStep`,
// giving the indexes 0, 1 and 2. Keep `Noop` in this place: a default-constructed variant holds
// its first alternative, and an emptied `ActionBox` converts to a default-constructed action. With
// another kind in front, both would silently turn into that action. The list uses names relative
// to `rozuz_ovezoz::action_queue`, so it has to be expanded inside this namespace, as it is here
// and in queued_variant.cpp.
#define ROZUZ_OVEZOZ_KIND_FIRST(kind) kind
// Puts the comma before the kind, so the last entry leaves none behind and a kind can be appended
// without touching its neighbours. Both helpers must stay defined until the alias below, since
// that is where the list is expanded, and they are undefined right after it to keep them out of
// including files. A type may be listed just once: a second entry would repeat its label and fail
// the check in queued_variant.cpp. The variant is at least as large as its largest kind, so a
// bulky field added to one kind enlarges every `QueuedAction`, whatever it holds.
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
    // Moves the held kind and leaves the source with the same alternative in its moved-from state;
    // it does not fall back to `Noop`. After moving out a `Barrier`, the source still has index 1
    // and `kind_of` still reports a barrier, so the kind cannot be used to tell whether an action
    // was already handed on. Declaring this move also removes the implicit copy, so actions change
    // hands by `std::move`, as in the sends and the box's conversion. The `noexcept` here is a
    // fixed promise: it does not adapt to the kinds, so each new one has to meet it.
    QueuedAction(QueuedAction&& other) noexcept;
    // When both sides hold the same kind, that kind's own move assignment runs. Otherwise the old
    // kind is destroyed and the new one is move-constructed in its place: assigning a `WalkStep`
    // over a `Noop` takes the index from 0 to 2. Whatever the overwritten action owned is released
    // at that moment, so move it out first if it is still needed. As the kinds' moves cannot
    // throw, the switch cannot stop halfway and leave the variant without a value, a state in
    // which the `std::visit` inside `kind_of` would throw.
    QueuedAction& operator=(QueuedAction&& other) noexcept;
    // Destroys the kind currently held. Once a destructor is declared, the compiler no longer
    // supplies moves by itself, so the two moves above have to be declared along with it; dropping
    // them would leave a type that cannot be handed on. The default constructor needs its own
    // declaration too, since the inherited variant constructors do not bring one in. The
    // destructor is not virtual and neither is the variant's, so a heap-allocated action must be
    // deleted as a `QueuedAction`, which is how `ActionBox` does it, and not through a pointer to
    // `QueuedActionVariant`.
    ~QueuedAction();
};

} // namespace rozuz_ovezoz::action_queue
