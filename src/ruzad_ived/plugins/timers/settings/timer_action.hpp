#pragma once

// What a timer does: the stored action of a timer in its JSON form (an object
// whose "kind" names one of twenty actions beside the action's fields), and
// the plan of a castle trip. Values are read for their types only; the timer
// loader applies the bounds.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace ruzad_ived::plugins::timers::settings::timer_action
{

using plugins::hotkeys::AbilityKind;
using plugins::hotkeys::AutoTarget;
using plugins::hotkeys::EquipComplect;
using plugins::hotkeys::UseAbility;
using plugins::hotkeys::UseItem;
using plugins::hotkeys::UseSet;

struct SendTelegram
{
    std::string message;
    bool operator==(const SendTelegram&) const = default;
};

struct SetAuto
{
    AutoTarget target = AutoTarget::Battle;
    bool on = false;
    bool operator==(const SetAuto&) const = default;
};

// A named group of opponents of the battle settings.
struct SetBattleGroup
{
    std::string group;
    bool on = false;
    bool operator==(const SetBattleGroup&) const = default;
};

struct CastleBuff
{
    bool operator==(const CastleBuff&) const = default;
};

struct GoToTile
{
    std::string tile;
    bool operator==(const GoToTile&) const = default;
};

struct GoToBuilding
{
    std::string town;
    page::city::BuildingTarget enter;
    bool operator==(const GoToBuilding&) const = default;
};

struct TakeTreasurySet
{
    std::string set_id;
    bool operator==(const TakeTreasurySet&) const = default;
};

struct FairQuests
{
    bool operator==(const FairQuests&) const = default;
};

struct AutoSell
{
    bool operator==(const AutoSell&) const = default;
};

struct AutoPier
{
    bool operator==(const AutoPier&) const = default;
};

struct AutoPierBuy
{
    bool operator==(const AutoPierBuy&) const = default;
};

struct AutoLab
{
    bool operator==(const AutoLab&) const = default;
};

struct AutoFort
{
    bool on = false;
    bool operator==(const AutoFort&) const = default;
};

struct AutoLumberjack
{
    bool on = false;
    bool operator==(const AutoLumberjack&) const = default;
};

struct AutoHerbalist
{
    bool on = false;
    bool operator==(const AutoHerbalist&) const = default;
};

struct AutoGladiator
{
    bool on = false;
    bool operator==(const AutoGladiator&) const = default;
};

// In the fixed order of the stored kinds.
using TimerAction = std::variant<
    UseItem,
    UseSet,
    UseAbility,
    EquipComplect,
    SendTelegram,
    SetAuto,
    SetBattleGroup,
    CastleBuff,
    GoToTile,
    GoToBuilding,
    TakeTreasurySet,
    FairQuests,
    AutoSell,
    AutoPier,
    AutoPierBuy,
    AutoLab,
    AutoFort,
    AutoLumberjack,
    AutoHerbalist,
    AutoGladiator>;

// The action, or the reader's text for the first problem found.
[[nodiscard]] common::record_reader::Result<TimerAction> read_timer_action(const nlohmann::json& value);

// The ends of a castle trip.
struct TripEnds
{
    std::optional<std::string> leading;
    std::optional<std::string> trailing;
    bool closing = false;
};

struct TripPlan
{
    std::vector<sequences::records::ActionStep> lead;
    std::vector<sequences::records::ActionStep> route;
    std::vector<sequences::records::ActionStep> tail;

    bool operator==(const TripPlan&) const = default;
};

// lead: the leading complect, optional; route: as given; tail: the trailing
// complect, optional, then an optional bliss drink that checks the tiredness.
[[nodiscard]] TripPlan assemble_trip_plan(const TripEnds& ends, std::vector<sequences::records::ActionStep> route);

} // namespace ruzad_ived::plugins::timers::settings::timer_action
