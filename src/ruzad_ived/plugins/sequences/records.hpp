#pragma once

// The plain records that features build for the action sequence runner: the
// sequence and its 28 kinds of step, and the fixed kind sets the runner
// decides by. The runner gives the steps their meaning.
//
// Thread: any; pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/movement/town.hpp"
#include "ruzad_ived/plugins/recurring/settings/recurring_action.hpp"

namespace ruzad_ived::plugins::sequences::records
{

// Switches one automation (index into the toggle names) on or off.
struct Toggle
{
    bool on = false;
    std::uint8_t feature = 0;
    bool operator==(const Toggle&) const = default;
};

struct EquipComplect
{
    std::string name;
    bool optional = false;
    bool operator==(const EquipComplect&) const = default;
};

struct BeltPocket
{
    bool operator==(const BeltPocket&) const = default;
};

struct UseSet
{
    // Wall-clock ms; the set is not used after it.
    std::optional<std::uint64_t> deadline;
    std::string set_id;
    bool optional = false;
    bool operator==(const UseSet&) const = default;
};

struct UseItem
{
    std::string item;
    // 0 and 1 both mean once.
    std::uint8_t count = 1;
    bool operator==(const UseItem&) const = default;
};

struct UseAbility
{
    std::uint8_t ability = 0;
    bool operator==(const UseAbility&) const = default;
};

struct DrinkBliss
{
    bool optional = false;
    bool check_tiredness = false;
    bool operator==(const DrinkBliss&) const = default;
};

struct WalkToTile
{
    std::string tile;
    bool operator==(const WalkToTile&) const = default;
};

using BuildingRef = plugins::movement::town::BuildingEnter;

struct WalkToBuilding
{
    BuildingRef enter;
    std::string town;
    bool operator==(const WalkToBuilding&) const = default;
};

struct TeleportScroll
{
    bool walk_on_failure = false;
    std::uint8_t destination = 0;
    bool operator==(const TeleportScroll&) const = default;
};

struct PauseSeconds
{
    std::uint32_t seconds = 0;
    bool operator==(const PauseSeconds&) const = default;
};

struct RandomPause
{
    std::uint32_t min_ms = 0;
    std::uint32_t max_ms = 0;
    bool operator==(const RandomPause&) const = default;
};

// The building byte: 0 castle, 1 watchtower, 2 emerald shop, 3 pier, 4 fort.
inline constexpr std::uint8_t TILE_BUILDING_COUNT = 5;

struct EnterBuilding
{
    std::uint8_t building = 0;
    bool operator==(const EnterBuilding&) const = default;
};

struct CastleBuff
{
    std::vector<std::uint32_t> effects;
    std::optional<std::string> vcode;
    bool operator==(const CastleBuff&) const = default;
};

struct LeaveBuilding
{
    std::uint8_t building = 0;
    bool operator==(const LeaveBuilding&) const = default;
};

// The siege target byte indexes the siege kinds of the auto-siege catalog.
struct AwaitSiege
{
    // The siege's start, Unix ms (wall clock).
    std::uint64_t siege_at = 0;
    std::uint8_t target = 0;
    bool operator==(const AwaitSiege&) const = default;
};

inline constexpr std::size_t MAX_SIEGE_GROUPS = 16;

struct JoinCityDefence
{
    // Ids of the character's battle groups, switched on for the siege.
    std::vector<std::string> groups;
    // The most NV the auto-siege may bid in all.
    std::uint64_t limit_nv = 0;
    // The advance setting; 0 turns advance bidding off.
    std::uint32_t advance = 0;
    // Bid with the application and later through the auto-siege.
    bool bid = false;
    std::uint8_t target = 0;
    bool operator==(const JoinCityDefence&) const = default;
};

struct CheckFairQuests
{
    std::vector<std::uint32_t> quest_ids;
    bool operator==(const CheckFairQuests&) const = default;
};

struct FairShopBuy
{
    bool operator==(const FairShopBuy&) const = default;
};

struct CountFairItems
{
    bool operator==(const CountFairItems&) const = default;
};

struct TakeFairQuests
{
    bool operator==(const TakeFairQuests&) const = default;
};

struct HandInFairQuests
{
    bool operator==(const HandInFairQuests&) const = default;
};

struct AutoSellRun
{
    bool operator==(const AutoSellRun&) const = default;
};

// A step of a feature this build lacks; shows its own label.
struct Unavailable
{
    std::string label;
    bool operator==(const Unavailable&) const = default;
};

// Repeats one recurring action with a pause between runs.
struct SeriesAction
{
    plugins::recurring::settings::recurring_action::RecurringAction action;
    std::uint32_t delay_ms = 0;
    // The number of the first run to make, counting from 1.
    std::uint16_t first = 1;
    // The total number of runs; 0 for no set end.
    std::uint16_t total = 0;
    bool operator==(const SeriesAction&) const = default;
};

struct AcceptBattle
{
    bool operator==(const AcceptBattle&) const = default;
};

struct AttackFort
{
    bool operator==(const AttackFort&) const = default;
};

struct UseStatue
{
    bool operator==(const UseStatue&) const = default;
};

// The kind number of a step is its index here.
using ActionStep = std::variant<
    Toggle,
    EquipComplect,
    BeltPocket,
    UseSet,
    UseItem,
    UseAbility,
    DrinkBliss,
    WalkToTile,
    WalkToBuilding,
    TeleportScroll,
    PauseSeconds,
    RandomPause,
    EnterBuilding,
    CastleBuff,
    LeaveBuilding,
    AwaitSiege,
    JoinCityDefence,
    CheckFairQuests,
    FairShopBuy,
    CountFairItems,
    TakeFairQuests,
    HandInFairQuests,
    AutoSellRun,
    Unavailable,
    SeriesAction,
    AcceptBattle,
    AttackFort,
    UseStatue>;

inline constexpr std::size_t STEP_KIND_COUNT = std::variant_size_v<ActionStep>;

// The kind names, by kind number; also the "kind" of the JSON form.
inline constexpr std::array<const char*, STEP_KIND_COUNT> STEP_KIND_NAMES{
    "Toggle",        "EquipComplect",  "BeltPocket",     "UseSet",           "UseItem",         "UseAbility",
    "DrinkBliss",    "WalkToTile",     "WalkToBuilding", "TeleportScroll",   "PauseSeconds",    "RandomPause",
    "EnterBuilding", "CastleBuff",     "LeaveBuilding",  "AwaitSiege",       "JoinCityDefence", "CheckFairQuests",
    "FairShopBuy",   "CountFairItems", "TakeFairQuests", "HandInFairQuests", "AutoSellRun",     "Unavailable",
    "SeriesAction",  "AcceptBattle",   "AttackFort",     "UseStatue"};

// Steps that act on the game page: they decide the frame reload at the end of
// a run, the main-page fetch after a skip and where a pause stands.
[[nodiscard]] constexpr bool touches_page(std::size_t kind)
{
    constexpr std::array<bool, STEP_KIND_COUNT> SET{false, true,  true, true, false, false, true, false, false, false,
                                                    false, false, true, true, true,  false, true, true,  true,  true,
                                                    true,  true,  true, true, false, true,  true, true};
    return kind < STEP_KIND_COUNT && SET[kind];
}

// A random pacing delay comes before these.
[[nodiscard]] constexpr bool is_paced(std::size_t kind)
{
    return kind != 0 && kind != 10 && kind != 11 && kind != 24;
}

// The readiness wait comes before these.
[[nodiscard]] constexpr bool is_gated(std::size_t kind)
{
    return kind != 0 && kind != 24;
}

inline constexpr std::size_t RANDOM_PAUSE_KIND = 11;
inline constexpr std::size_t PAUSE_SECONDS_KIND = 10;
inline constexpr std::size_t WALK_TO_TILE_KIND = 7;
inline constexpr std::size_t WALK_TO_BUILDING_KIND = 8;

struct ActionSequence
{
    // Steps [first, second) bring the character back after a failure before them.
    std::optional<std::pair<std::size_t, std::size_t>> return_span;
    std::string id;
    std::string name;
    std::vector<ActionStep> steps;
    // Cannot be paused, is not paced, may run inside a paused run.
    bool quiet = false;
    // Started by an automatic trigger: paced before its first step too.
    bool unattended = false;
    // No start or completion line.
    bool silent = false;
    std::uint8_t chat_kind = 0;
    bool operator==(const ActionSequence&) const = default;
};

// Whether the first step after `index` that is not a random pause touches
// the page; false when there is none.
[[nodiscard]] bool next_step_touches_page(const std::vector<ActionStep>& steps, std::size_t index);

// The first step from `index` on that is not a random pause, by kind; none
// when there is none.
[[nodiscard]] std::optional<std::size_t> first_kind_from(const std::vector<ActionStep>& steps, std::size_t index);

// Limits of the JSON form.
inline constexpr std::size_t MAX_SEQUENCE_STEPS = 200;
inline constexpr std::size_t MAX_SEQUENCE_TEXT = 200;
inline constexpr std::size_t MAX_SEQUENCE_IDS = 64;

// The JSON form: {"id", "name", "steps": [{"kind": "EquipComplect", "name":
// "…", "optional": false}, …], "quiet", "unattended", "silent", "chatKind",
// "returnSpan": [start, end]}. Step fields are named as in the records, in
// camel case; a missing flag or number takes its default. The error names
// the first problem found.
[[nodiscard]] std::expected<ActionSequence, std::string> read_action_sequence(const nlohmann::json& value);

} // namespace ruzad_ived::plugins::sequences::records
