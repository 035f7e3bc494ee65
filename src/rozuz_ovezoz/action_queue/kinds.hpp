#pragma once

// The table of every action kind, by dispatch index: the label senders and
// logs use, the progress text shown while it runs (empty: none), and whether
// it is an excursion kind, which leaves the game frame for a while and so
// waits for the frame to be quiet instead of discharging a pending settle.
// A kind's variant comes into `QueuedAction` with its executor; the table is
// whole from the start, and each variant is checked against its row.
//
// Pure; any thread.

#include <array>
#include <cstddef>
#include <string_view>

namespace rozuz_ovezoz::action_queue::kinds
{

struct ActionKind
{
    std::string_view label;
    std::string_view progress; // empty: no busy period
    bool excursion = false;
};

inline constexpr std::size_t KIND_COUNT = 86;

inline constexpr std::array<ActionKind, KIND_COUNT> KIND_TABLE = {{
    {"Noop", "", false},                                   // 0
    {"Barrier", "", false},                                // 1
    {"WalkStep", "", false},                               // 2
    {"BattleTurn", "", false},                             // 3
    {"BattleGiveUp", "", false},                           // 4
    {"EndBattle", "", false},                              // 5
    {"ClaimTimeoutVictory", "", false},                    // 6
    {"ClaimDraw", "", false},                              // 7
    {"FinalizeBattle", "", false},                         // 8
    {"Carve", "", false},                                  // 9
    {"TeleportTransit", "", false},                        // 10
    {"CityTransit", "", false},                            // 11
    {"TownInteriorTransit", "", false},                    // 12
    {"TownInteriorMove", "", false},                       // 13
    {"TownExit", "", false},                               // 14
    {"LeaveBuilding", "", false},                          // 15
    {"PlanarTransit", "", false},                          // 16
    {"Drink", "", false},                                  // 17
    {"MineStep", "", false},                               // 18
    {"MineElevator", "", false},                           // 19
    {"MineDigg", "", false},                               // 20
    {"EquipPickaxe", "Берём кирку…", true},                // 21
    {"EquipTorch", "Берём факел…", true},                  // 22
    {"FishEnsureGear", "Готовим снасть…", true},           // 23
    {"LoadoutEnsure", "Снаряжаем пояс и карман…", true},   // 24
    {"FetchSlotOccupancy", "", false},                     // 25
    {"AutoDigg", "Копаем клад…", true},                    // 26
    {"AutoDigRedress", "Одеваемся после раскопок…", true}, // 27
    {"BareDig", "", false},                                // 28
    {"DigProbe", "", true},                                // 29
    {"MapAjax", "", false},                                // 30
    {"FetchSelfInfo", "", false},                          // 31
    {"FetchSelfSlots", "", false},                         // 32
    {"FetchInventoryWeight", "", false},                   // 33
    {"RefreshWeight", "Проверяем массу…", true},           // 34
    {"ScanResources", "Считаем ресурсы…", true},           // 35
    {"Equip", "Надеваем предмет…", true},                  // 36
    {"RestoreElixirCheck", "Проверяем эликсир…", true},    // 37
    {"HealElixirCheck", "Лечим травмы…", true},            // 38
    {"UseBliss", "Убираем усталость…", true},              // 39
    {"BlissDrink", "Убираем усталость…", true},            // 40
    {"UseBait", "Готовим приманку…", true},                // 41
    {"UseConsumable", "", true},                           // 42
    {"EquipComplect", "Надеваем комплект…", true},         // 43
    {"UseAbility", "Применяем возможность…", false},       // 44
    {"InspectItem", "", true},                             // 45
    {"UseRevealScroll", "Применяем свиток…", true},        // 46
    {"UseTeleportScroll", "Применяем свиток…", true},      // 47
    {"IslandAllowance", "", false},                        // 48
    {"UseIslandScroll", "Применяем свиток…", true},        // 49
    {"ThrowOut", "Выбрасываем предметы…", false},          // 50
    {"TransferItems", "", false},                          // 51
    {"DiscardTrash", "Выбрасываем хлам…", true},           // 52
    {"EquipTool", "Берём инструмент…", true},              // 53
    {"PostSend", "", false},                               // 54
    {"TreasuryApply", "", false},                          // 55
    {"TreasuryDonate", "", false},                         // 56
    {"UseConsumableSet", "", true},                        // 57
    {"PlayerAction", "", true},                            // 58
    {"MapAttack", "", false},                              // 59
    {"DoctorHeal", "Лечим игрока…", true},                 // 60
    {"DoctorTurbo", "", false},                            // 61
    {"CraftProcess", "", false},                           // 62
    {"CraftApply", "", false},                             // 63
    {"DwarfGetRecipes", "", false},                        // 64
    {"CitydefJoin", "", false},                            // 65
    {"CitydefBid", "", false},                             // 66
    {"ArenaAccept", "", false},                            // 67
    {"FetchFloor", "", false},                             // 68
    {"ModuleFetch", "", false},                            // 69
    {"FortAccept", "", false},                             // 70
    {"FortAttack", "", false},                             // 71
    {"FortStatue", "", false},                             // 72
    {"DwarfCraft", "", false},                             // 73
    {"CastleBuff", "", false},                             // 74
    {"EnterBuilding", "", false},                          // 75
    {"ExitBuilding", "", false},                           // 76
    {"FairQuestMenu", "", false},                          // 77
    {"FairQuestAct", "", false},                           // 78
    {"FairQuestRecheck", "", false},                       // 79
    {"FairQuestItems", "", true},                          // 80
    {"FairShopBuy", "", false},                            // 81
    {"ShopSell", "", false},                               // 82
    {"MarketQuery", "", false},                            // 83
    {"SlotSpin", "", false},                               // 84
    {"DnvMarketBid", "", false},                           // 85
}};

[[nodiscard]] constexpr const ActionKind& kind_at(std::size_t index)
{
    return KIND_TABLE.at(index);
}

} // namespace rozuz_ovezoz::action_queue::kinds
