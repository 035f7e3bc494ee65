#include "rozuz_ovezoz/action_queue/action_queue.hpp"

#include <array>
#include <type_traits>
#include <utility>

#include "rozuz_ovezoz/action_queue/queued_variant.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

// No two variants share a row of the kind table; variants are appended as
// their kinds arrive, so the list is not in index order.
template <std::size_t... I>
constexpr bool variant_indices_distinct(std::index_sequence<I...>)
{
    constexpr std::array<std::size_t, sizeof...(I)> indices{
        std::variant_alternative_t<I, QueuedActionVariant>::INDEX...};
    for (std::size_t i = 0; i < indices.size(); ++i)
    {
        for (std::size_t j = i + 1; j < indices.size(); ++j)
        {
            if (indices[i] == indices[j])
            {
                return false;
            }
        }
    }
    return true;
}

static_assert(variant_indices_distinct(std::make_index_sequence<std::variant_size_v<QueuedActionVariant>>{}));

template <class V>
constexpr bool at_row(std::string_view label)
{
    return V::INDEX < kinds::KIND_COUNT && kinds::KIND_TABLE[V::INDEX].label == label;
}

static_assert(at_row<Noop>("Noop"));
static_assert(at_row<Barrier>("Barrier"));
static_assert(at_row<WalkStep>("WalkStep"));
static_assert(at_row<TeleportTransit>("TeleportTransit"));
static_assert(at_row<LeaveBuilding>("LeaveBuilding"));
static_assert(at_row<LoadoutEnsure>("LoadoutEnsure"));
static_assert(at_row<FetchSlotOccupancy>("FetchSlotOccupancy"));
static_assert(at_row<FetchSelfInfo>("FetchSelfInfo"));
static_assert(at_row<FetchInventoryWeight>("FetchInventoryWeight"));
static_assert(at_row<RefreshWeight>("RefreshWeight"));
static_assert(at_row<ScanResources>("ScanResources"));
static_assert(at_row<Equip>("Equip"));
static_assert(at_row<EquipComplect>("EquipComplect"));
static_assert(at_row<FetchFloor>("FetchFloor"));
static_assert(at_row<ModuleFetch>("ModuleFetch"));
static_assert(at_row<FetchSelfSlots>("FetchSelfSlots"));
static_assert(at_row<RestoreElixirCheck>("RestoreElixirCheck"));
static_assert(at_row<HealElixirCheck>("HealElixirCheck"));
static_assert(at_row<UseBliss>("UseBliss"));
static_assert(at_row<BlissDrink>("BlissDrink"));
static_assert(at_row<UseConsumable>("UseConsumable"));
static_assert(at_row<UseAbility>("UseAbility"));
static_assert(at_row<InspectItem>("InspectItem"));
static_assert(at_row<UseRevealScroll>("UseRevealScroll"));
static_assert(at_row<UseTeleportScroll>("UseTeleportScroll"));
static_assert(at_row<IslandAllowance>("IslandAllowance"));
static_assert(at_row<UseIslandScroll>("UseIslandScroll"));
static_assert(at_row<MapAjax>("MapAjax"));
static_assert(at_row<Drink>("Drink"));
static_assert(at_row<CityTransit>("CityTransit"));
static_assert(at_row<TownInteriorTransit>("TownInteriorTransit"));
static_assert(at_row<TownInteriorMove>("TownInteriorMove"));
static_assert(at_row<TownExit>("TownExit"));
static_assert(at_row<PlanarTransit>("PlanarTransit"));
static_assert(at_row<BattleTurn>("BattleTurn"));
static_assert(at_row<BattleGiveUp>("BattleGiveUp"));
static_assert(at_row<EndBattle>("EndBattle"));
static_assert(at_row<ClaimTimeoutVictory>("ClaimTimeoutVictory"));
static_assert(at_row<ClaimDraw>("ClaimDraw"));
static_assert(at_row<FinalizeBattle>("FinalizeBattle"));
static_assert(at_row<Carve>("Carve"));
static_assert(at_row<MineStep>("MineStep"));
static_assert(at_row<MineElevator>("MineElevator"));
static_assert(at_row<MineDigg>("MineDigg"));
static_assert(at_row<EquipPickaxe>("EquipPickaxe"));
static_assert(at_row<EquipTorch>("EquipTorch"));
static_assert(at_row<FishEnsureGear>("FishEnsureGear"));
static_assert(at_row<UseBait>("UseBait"));
static_assert(at_row<ThrowOut>("ThrowOut"));
static_assert(at_row<TransferItems>("TransferItems"));
static_assert(at_row<DiscardTrash>("DiscardTrash"));
static_assert(at_row<PostSend>("PostSend"));
static_assert(at_row<TreasuryApply>("TreasuryApply"));
static_assert(at_row<TreasuryDonate>("TreasuryDonate"));
static_assert(at_row<UseConsumableSet>("UseConsumableSet"));
static_assert(at_row<PlayerAction>("PlayerAction"));
static_assert(at_row<MapAttack>("MapAttack"));
static_assert(at_row<DoctorHeal>("DoctorHeal"));
static_assert(at_row<AutoDigg>("AutoDigg"));
static_assert(at_row<AutoDigRedress>("AutoDigRedress"));
static_assert(at_row<BareDig>("BareDig"));
static_assert(at_row<DigProbe>("DigProbe"));
static_assert(at_row<EquipTool>("EquipTool"));
static_assert(at_row<DoctorTurbo>("DoctorTurbo"));
static_assert(at_row<CraftProcess>("CraftProcess"));
static_assert(at_row<CraftApply>("CraftApply"));
static_assert(at_row<DwarfGetRecipes>("DwarfGetRecipes"));
static_assert(at_row<CitydefJoin>("CitydefJoin"));
static_assert(at_row<CitydefBid>("CitydefBid"));
static_assert(at_row<ArenaAccept>("ArenaAccept"));
static_assert(at_row<FortAccept>("FortAccept"));
static_assert(at_row<FortAttack>("FortAttack"));
static_assert(at_row<FortStatue>("FortStatue"));
static_assert(at_row<DwarfCraft>("DwarfCraft"));
static_assert(at_row<CastleBuff>("CastleBuff"));
static_assert(at_row<EnterBuilding>("EnterBuilding"));
static_assert(at_row<ExitBuilding>("ExitBuilding"));
static_assert(at_row<FairQuestMenu>("FairQuestMenu"));
static_assert(at_row<FairQuestAct>("FairQuestAct"));
static_assert(at_row<FairQuestRecheck>("FairQuestRecheck"));
static_assert(at_row<FairQuestItems>("FairQuestItems"));
static_assert(at_row<FairShopBuy>("FairShopBuy"));
static_assert(at_row<ShopSell>("ShopSell"));
static_assert(at_row<MarketQuery>("MarketQuery"));
static_assert(at_row<SlotSpin>("SlotSpin"));
static_assert(at_row<DnvMarketBid>("DnvMarketBid"));

} // namespace

} // namespace rozuz_ovezoz::action_queue
