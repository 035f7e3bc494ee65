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

#include "rozuz_ovezoz/action_queue/building_actions.hpp"
#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/inventory.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/quest.hpp"
#include "ruzad_ived/page/shop.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/clan_treasury.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/mine/ajax.hpp"
#include "ruzad_ived/plugins/movement/mine/atlas.hpp"
#include "ruzad_ived/settings/doctor_auto_heal.hpp"
#include "ruzad_ived/settings/heal_elixir.hpp"
#include "ruzad_ived/settings/loadout.hpp"

namespace rozuz_ovezoz::action_queue
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue";

// What a plain action answers: nothing on success, or an error text.
using ActionResult = std::expected<void, std::string>;
using ActionReply = rt::OneshotSender<ActionResult>;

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

// One step on the world map to the neighbour tile (x, y); the request names
// it in image coordinates. `vcode` and `gti` come from the map page.
struct WalkStep
{
    static constexpr std::size_t INDEX = 2;
    std::string vcode;
    std::string gti;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::WalkStepOutcome> reply;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// Through the teleport building at `path` (relative to the main game base) to
// the destination shown at image (image_x, image_y) on its menu.
struct TeleportTransit
{
    static constexpr std::size_t INDEX = 10;
    std::string path;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TeleportTransitOutcome> reply;
    std::uint16_t image_x = 0;
    std::uint16_t image_y = 0;
};

// Follows the current page's own way out until a walkable page shows.
struct LeaveBuilding
{
    static constexpr std::size_t INDEX = 15;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::BuildingExitOutcome> reply;
};

// ---- Map actions ----

// A "RESO" reply that parsed.
struct MapActionDone
{
    std::vector<std::string> messages;
    // Fields 5 and later joined with "@", trimmed.
    std::string tail;
    std::uint16_t cooldown = 0;
    // No messages, or an empty first message.
    bool no_message = false;
    bool operator==(const MapActionDone&) const = default;
};

// "ERR", or an untagged reply with a message (its first one is the detail).
struct MapActionRefused
{
    std::optional<std::string> detail;
    bool operator==(const MapActionRefused&) const = default;
};

// "F5" or "QUEST": the main frame was asked to reload.
struct MapActionReload
{
    bool operator==(const MapActionReload&) const = default;
};

// The request did not reach the game; a repeat may succeed.
struct MapActionUnreachable
{
    std::string text;
    bool operator==(const MapActionUnreachable&) const = default;
};

// "MESS": the game put the action off.
struct MapActionDeferred
{
    std::string message;
    std::uint16_t cooldown = 0;
    bool operator==(const MapActionDeferred&) const = default;
};

struct MapActionUnrecognized
{
    std::string reason;
    bool operator==(const MapActionUnrecognized&) const = default;
};

// The game answered with an error status; a repeat will not help.
struct MapActionFailed
{
    std::string text;
    bool operator==(const MapActionFailed&) const = default;
};

using MapActionOutcome = std::variant<
    MapActionDone,
    MapActionRefused,
    MapActionReload,
    MapActionUnreachable,
    MapActionDeferred,
    MapActionUnrecognized,
    MapActionFailed>;

// The wire order of a map action's parameters.
using MapActionParams = std::vector<std::pair<std::string, std::string>>;

// One ajax script under "gameplay/ajax/" with the sender's parameters; the
// outcome is answered unchanged.
struct MapAjax
{
    static constexpr std::size_t INDEX = 30;
    std::string script; // "map_act_ajax.php"
    MapActionParams params;
    rt::OneshotSender<MapActionOutcome> reply;
};

// A drink against tiredness on the map; `sm` goes out as "sm" 1 or 0.
struct Drink
{
    static constexpr std::size_t INDEX = 17;
    std::string vcode;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::DrinkOutcome> reply;
    bool sm = false;
};

// ---- Towns, cities and the planar gate ----

// Into a city at `path`, through the rooms named by `hops` (link codes, in
// order), and out onto the world map.
struct CityTransit
{
    static constexpr std::size_t INDEX = 11;
    std::string path;
    std::vector<std::string> hops;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::CityTransitOutcome> reply;
};

// Into the town interior at `path`, along the quarters `route` and into `building`.
struct TownInteriorTransit
{
    static constexpr std::size_t INDEX = 12;
    std::vector<std::string> route;
    std::string path;
    ruzad_ived::plugins::movement::driver::state::BuildingEnter building;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

// From the town room the character stands in, along `route` and into `building`.
struct TownInteriorMove
{
    static constexpr std::size_t INDEX = 13;
    std::vector<std::string> route;
    ruzad_ived::plugins::movement::driver::state::BuildingEnter building;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

// From the town room along `route` to the exit room, then out by `exit_link`.
struct TownExit
{
    static constexpr std::size_t INDEX = 14;
    std::vector<std::string> route;
    std::string exit_link;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::TownInteriorOutcome> reply;
};

// Through the planar gate at `path` to the island numbered `island`.
struct PlanarTransit
{
    static constexpr std::size_t INDEX = 16;
    std::string path;
    rt::OneshotSender<ruzad_ived::plugins::movement::driver::state::PlanarTransitOutcome> reply;
    std::uint8_t island = 0;
};

// ---- Belt and pocket ----

using ruzad_ived::page::inventory::SlotOccupancy;

struct LoadoutFilled
{
    // The potions and the scroll put on, in order.
    std::vector<std::string> put_on;
    // The last occupancy read; absent when no tab showed one.
    std::optional<SlotOccupancy> occupancy;
    // A scroll was put on at least once.
    bool scroll_tried = false;
    // The game ignored the scroll: the pocket stayed empty.
    bool scroll_unconfirmed = false;
    bool operator==(const LoadoutFilled&) const = default;
};

// The paper doll shows no belt.
struct LoadoutNoDoll
{
    bool operator==(const LoadoutNoDoll&) const = default;
};

struct LoadoutFailed
{
    std::string text;
    bool operator==(const LoadoutFailed&) const = default;
};

using LoadoutReply = std::variant<LoadoutFilled, LoadoutNoDoll, LoadoutFailed>;

// Fills the belt with the settings' potions and the pocket with a scroll.
struct LoadoutEnsure
{
    static constexpr std::size_t INDEX = 24;
    ruzad_ived::settings::loadout::LoadoutSettings settings;
    rt::OneshotSender<LoadoutReply> reply;
    // 0: reload the frame after the return only when it shows the
    // inventory or a workshop; else always.
    std::uint8_t settle_flag = 0;
};

// Absent when nothing was read (no character cookie, no slots line).
struct FetchSlotOccupancy
{
    static constexpr std::size_t INDEX = 25;
    rt::OneshotSender<std::optional<SlotOccupancy>> reply;
};

// The answer of a self-info refresh.
struct SelfTiredness
{
    std::uint8_t percent = 0; // 0-100
    bool operator==(const SelfTiredness&) const = default;
};

// The session's jar has no character cookie; nothing was requested.
struct NoPlayerId
{
    bool operator==(const NoPlayerId&) const = default;
};

struct SelfInfoFailed
{
    std::string text;
    bool operator==(const SelfInfoFailed&) const = default;
};

using SelfInfoReply = std::variant<SelfTiredness, NoPlayerId, SelfInfoFailed>;

// Reads the character's own info from the game and publishes it.
struct FetchSelfInfo
{
    static constexpr std::size_t INDEX = 31;
    rt::OneshotSender<SelfInfoReply> reply;
};

// ---- Inventory readouts ----

struct InventoryMass
{
    double current = 0;
    double max = 0;
    bool operator==(const InventoryMass&) const = default;
};

// The session has no character cookie; nothing was requested.
struct NoSession
{
    bool operator==(const NoSession&) const = default;
};

struct InventoryFailed
{
    std::string text;
    bool operator==(const InventoryFailed&) const = default;
};

using WeightReply = std::variant<InventoryMass, NoSession, InventoryFailed>;

// The carried mass for the overweight checks.
struct FetchInventoryWeight
{
    static constexpr std::size_t INDEX = 33;
    rt::OneshotSender<WeightReply> reply;
};

// The carried mass on the player's request, through the whole page handling.
struct RefreshWeight
{
    static constexpr std::size_t INDEX = 34;
    rt::OneshotSender<WeightReply> reply;
};

struct ScanDone
{
    bool operator==(const ScanDone&) const = default;
};

using ScanReply = std::variant<ScanDone, NoSession, InventoryFailed>;

// Counts the resources of the five resource tabs.
struct ScanResources
{
    static constexpr std::size_t INDEX = 35;
    rt::OneshotSender<ScanReply> reply;
    // 0: always; 1: unless the stock needs no recount; 2: as 1, and only
    // while no other scan holds the permit.
    std::uint8_t scan_mode = 0;
};

// ---- Equipping ----

struct EquipWorn
{
    std::string name;
    bool operator==(const EquipWorn&) const = default;
};

struct EquipPutOn
{
    std::string name;
    std::optional<std::string> uid;
    bool operator==(const EquipPutOn&) const = default;
};

struct EquipNoneCarried
{
    bool operator==(const EquipNoneCarried&) const = default;
};

struct EquipBattle
{
    bool operator==(const EquipBattle&) const = default;
};

struct EquipError
{
    std::string text;
    bool operator==(const EquipError&) const = default;
};

using EquipReply = std::variant<EquipWorn, EquipPutOn, EquipNoneCarried, EquipBattle, EquipError>;

// Puts on the first carried of `names` unless one of them is worn.
struct Equip
{
    static constexpr std::size_t INDEX = 36;
    std::vector<std::string> names;
    rt::OneshotSender<EquipReply> reply;
};

struct ComplectEquipped
{
    bool operator==(const ComplectEquipped&) const = default;
};

struct ComplectNotFound
{
    bool operator==(const ComplectNotFound&) const = default;
};

// The inventory may not be opened now.
struct ComplectUnavailable
{
    std::string reason;
    bool operator==(const ComplectUnavailable&) const = default;
};

struct ComplectFailed
{
    std::string reason;
    bool operator==(const ComplectFailed&) const = default;
};

using ComplectOutcome = std::variant<ComplectEquipped, ComplectNotFound, ComplectUnavailable, ComplectFailed>;

// Puts on a saved equipment set by its name.
struct EquipComplect
{
    static constexpr std::size_t INDEX = 43;
    std::string name;
    bool reload_after = true;
    rt::OneshotSender<ComplectOutcome> reply;
};

// ---- Elixirs, bliss, consumables, abilities and scrolls ----

struct ElixirDrank
{
    bool operator==(const ElixirDrank&) const = default;
};

struct ElixirNotNeeded
{
    bool operator==(const ElixirNotNeeded&) const = default;
};

// None carried, or the watch's out-of-stock latch is set.
struct ElixirNone
{
    bool operator==(const ElixirNone&) const = default;
};

// Neither the landing page nor its info page showed vitals.
struct ElixirNoVitals
{
    bool operator==(const ElixirNoVitals&) const = default;
};

// The inventory may not be opened now.
struct ElixirBlocked
{
    std::string text;
    bool operator==(const ElixirBlocked&) const = default;
};

// The game turned the drink or the inventory down.
struct ElixirRefused
{
    std::string text;
    bool operator==(const ElixirRefused&) const = default;
};

struct ElixirFailed
{
    std::string text;
    bool operator==(const ElixirFailed&) const = default;
};

using RestoreElixirOutcome =
    std::variant<ElixirDrank, ElixirNotNeeded, ElixirNone, ElixirNoVitals, ElixirBlocked, ElixirRefused, ElixirFailed>;

// Drinks one restore elixir when the live vitals are below the thresholds.
struct RestoreElixirCheck
{
    static constexpr std::size_t INDEX = 37;
    settings::push_state::RestoreElixirConfig config;
    rt::OneshotSender<RestoreElixirOutcome> reply;
};

struct HealDrank
{
    // The elixirs left, when the answer page confirmed a drop of one.
    std::optional<std::uint32_t> charges_left;
    bool operator==(const HealDrank&) const = default;
};

using HealElixirOutcome =
    std::variant<HealDrank, ElixirNotNeeded, ElixirNone, ElixirBlocked, ElixirRefused, ElixirFailed>;

// Drinks one heal elixir when the live traumas reach the configured counts.
struct HealElixirCheck
{
    static constexpr std::size_t INDEX = 38;
    ruzad_ived::settings::heal_elixir::HealElixirConfig config;
    rt::OneshotSender<HealElixirOutcome> reply;
};

using BlissChoice = ruzad_ived::plugins::bliss::items::BlissDrink;
using ruzad_ived::plugins::bliss::items::BlissItem;

struct BlissDrank
{
    BlissItem item = BlissItem::Zelye;
    bool operator==(const BlissDrank&) const = default;
};

// None of the choice's items is carried, and the game refused none.
struct BlissMissing
{
    bool operator==(const BlissMissing&) const = default;
};

// The game refused the last item tried; its message.
struct BlissRefused
{
    std::string text;
    bool operator==(const BlissRefused&) const = default;
};

struct BlissFailed
{
    std::string text;
    bool operator==(const BlissFailed&) const = default;
};

using BlissOutcome = std::variant<BlissDrank, BlissMissing, BlissRefused, BlissFailed>;

// Drinks a bliss item against tiredness on request.
struct UseBliss
{
    static constexpr std::size_t INDEX = 39;
    BlissChoice choice;
    rt::OneshotSender<BlissOutcome> reply;
};

// The automatic drink's answer: 0-2 the item drunk, 3 none carried, 4
// refused, 5 failed, 6 no drink was due.
using BlissDrinkReply = std::uint8_t;

// The bliss feature's own drink; decides from the settings and the live
// tiredness whether one is due.
struct BlissDrink
{
    static constexpr std::size_t INDEX = 40;
    rt::OneshotSender<BlissDrinkReply> reply;
};

struct ConsumableUsed
{
    std::uint8_t uses = 0;
    bool operator==(const ConsumableUsed&) const = default;
};

// Stopped after a failure that followed a use, or every retry of a use was
// spoilt by page renders.
struct ConsumableInterrupted
{
    std::uint8_t uses = 0;
    bool operator==(const ConsumableInterrupted&) const = default;
};

// The game's reply confirmed no use, and no page render explains it.
struct ConsumableNotConfirmed
{
    std::uint8_t uses = 0;
    bool operator==(const ConsumableNotConfirmed&) const = default;
};

// Nothing to use before any use; `only_kept`: every copy is a kept last charge.
struct ConsumableOutOfStock
{
    bool only_kept = false;
    bool operator==(const ConsumableOutOfStock&) const = default;
};

// Listed, but the row offers no use.
struct ConsumableNotUsableNow
{
    bool operator==(const ConsumableNotUsableNow&) const = default;
};

// The game's limit message.
struct ConsumableRefused
{
    std::string message;
    std::uint8_t uses = 0;
    bool operator==(const ConsumableRefused&) const = default;
};

struct ConsumableFailed
{
    std::string text;
    bool operator==(const ConsumableFailed&) const = default;
};

using ConsumableUseOutcome = std::variant<
    ConsumableUsed,
    ConsumableInterrupted,
    ConsumableNotConfirmed,
    ConsumableOutOfStock,
    ConsumableNotUsableNow,
    ConsumableRefused,
    ConsumableFailed>;

// Uses a consumable of the catalog `count` times (0 once, at most 99).
struct UseConsumable
{
    static constexpr std::size_t INDEX = 42;
    std::string item_id;
    rt::OneshotSender<ConsumableUseOutcome> reply;
    std::uint8_t count = 1;
};

struct AbilityApplied
{
    bool operator==(const AbilityApplied&) const = default;
};

// The game rolled a failed attempt.
struct AbilityMissed
{
    bool operator==(const AbilityMissed&) const = default;
};

struct AbilityAlreadyApplied
{
    bool operator==(const AbilityAlreadyApplied&) const = default;
};

// Cool-down, no charges, or another alignment's ability.
struct AbilityUnavailable
{
    bool operator==(const AbilityUnavailable&) const = default;
};

struct AbilityRefused
{
    std::string text;
    bool operator==(const AbilityRefused&) const = default;
};

struct AbilityFailed
{
    std::string text;
    bool operator==(const AbilityFailed&) const = default;
};

using AbilityOutcome = std::
    variant<AbilityApplied, AbilityMissed, AbilityAlreadyApplied, AbilityUnavailable, AbilityRefused, AbilityFailed>;

// Uses one of the five additional abilities (0 the veteran bonus … 4 the fog).
struct UseAbility
{
    static constexpr std::size_t INDEX = 44;
    rt::OneshotSender<AbilityOutcome> reply;
    std::uint8_t ability = 0;
};

// A plain-text report of how a catalog item would be found and used.
struct InspectItem
{
    static constexpr std::size_t INDEX = 45;
    std::string item_id;
    rt::OneshotSender<std::string> reply;
};

struct ScrollApplied
{
    bool operator==(const ScrollApplied&) const = default;
};

struct ScrollNotCarried
{
    bool operator==(const ScrollNotCarried&) const = default;
};

struct ScrollFailed
{
    std::string text;
    bool operator==(const ScrollFailed&) const = default;
};

using ScrollOutcome = std::variant<ScrollApplied, ScrollNotCarried, ScrollFailed>;

struct UseRevealScroll
{
    static constexpr std::size_t INDEX = 46;
    rt::OneshotSender<ScrollOutcome> reply;
};

struct UseTeleportScroll
{
    static constexpr std::size_t INDEX = 47;
    rt::OneshotSender<ScrollOutcome> reply;
    std::uint8_t wtelid = 0; // the destination
};

struct IslandAllowanceEntry
{
    std::uint32_t seconds = 0; // left on the island
    std::uint8_t island = 0;
    bool operator==(const IslandAllowanceEntry&) const = default;
};

// In page order.
struct Allowances
{
    std::vector<IslandAllowanceEntry> entries;
    bool operator==(const Allowances&) const = default;
};

// No map page seen, or it offers no info button.
struct NoMapContext
{
    bool operator==(const NoMapContext&) const = default;
};

struct AllowanceFailed
{
    std::string text;
    bool operator==(const AllowanceFailed&) const = default;
};

using IslandAllowanceOutcome = std::variant<Allowances, NoMapContext, AllowanceFailed>;

// How long the character may still stay on each island.
struct IslandAllowance
{
    static constexpr std::size_t INDEX = 48;
    rt::OneshotSender<IslandAllowanceOutcome> reply;
};

struct UseIslandScroll
{
    static constexpr std::size_t INDEX = 49;
    rt::OneshotSender<ScrollOutcome> reply;
    std::uint8_t island = 0;
};

// The instant of the last fetch made under a floor; shared by the senders that
// must not fetch more often than once a second.
inline constexpr std::string_view FETCH_FLOOR_SLOT = "module fetch floor";
using FetchFloorSlot = rozuz_ovezoz::util::Mutex<std::optional<rt::Instant>>;

// A fetched page: its text when asked for, and the kind the local proxy gave it.
struct FetchedPage
{
    std::optional<std::string> text;
    std::optional<ruzad_ived::page::PageKind> page;
    bool operator==(const FetchedPage&) const = default;
};

// Sooner than the floor, or the character is busy; nothing was requested.
struct FetchRefused
{
    bool operator==(const FetchRefused&) const = default;
};

struct FetchFailed
{
    std::string text;
    bool operator==(const FetchFailed&) const = default;
};

using FetchReply = std::variant<FetchedPage, FetchRefused, FetchFailed>;

// Reads a game page for a driver.
struct FetchFloor
{
    static constexpr std::size_t INDEX = 68;
    std::string path; // relative to the main game base
    std::shared_ptr<FetchFloorSlot> floor;
    rt::OneshotSender<FetchReply> reply;
    // Straight to the game instead of through the local proxy.
    bool direct = false;
    bool want_text = false;
};

// Posts a form to a game page and answers the page's text.
struct ModuleFetch
{
    static constexpr std::size_t INDEX = 69;
    std::string path;
    std::optional<std::string> body; // already form-encoded; none posts an empty form
    rt::OneshotSender<FetchReply> reply;
};

// ---- Worn slots ----

// The names of the items the character wears, in slot order; an error text
// when the request failed or the card carried no slots line; absent without
// a character cookie (nothing was requested).
using WornSlotsReply = std::optional<std::expected<std::vector<std::string>, std::string>>;

// Reads the worn items from the character's own info card.
struct FetchSelfSlots
{
    static constexpr std::size_t INDEX = 32;
    rt::OneshotSender<WornSlotsReply> reply;
};

// ---- Battle actions ----

// Every battle action answers the driver's outcome: nothing, the end
// submit's `EndBattleOutcome`, or an error text.
using BattleReply = rt::OneshotSender<ruzad_ived::plugins::battle::ActionOutcomeResult>;

// Posts the turn form with the turn's hits, block and further actions.
struct BattleTurn
{
    static constexpr std::size_t INDEX = 3;
    ruzad_ived::plugins::battle::TurnForm form;
    std::string inu;
    std::string inb;
    std::string ina;
    BattleReply reply;
};

// Posts the turn form with "giveup" = "1".
struct BattleGiveUp
{
    static constexpr std::size_t INDEX = 4;
    ruzad_ived::plugins::battle::TurnForm form;
    BattleReply reply;
};

// Submits the end-of-fight form; `code` answers its captcha (battle
// automation never gives one).
struct EndBattle
{
    static constexpr std::size_t INDEX = 5;
    ruzad_ived::plugins::battle::EndForm form;
    std::optional<std::string> code;
    BattleReply reply;
};

struct ClaimTimeoutVictory
{
    static constexpr std::size_t INDEX = 6;
    std::string vcode;
    std::string gr;
    BattleReply reply;
};

struct ClaimDraw
{
    static constexpr std::size_t INDEX = 7;
    std::string vcode;
    std::string gr;
    BattleReply reply;
};

struct FinalizeBattle
{
    static constexpr std::size_t INDEX = 8;
    std::string vcode;
    std::uint8_t st = 0;
    BattleReply reply;
};

// Carves a killed animal with its carve form.
struct Carve
{
    static constexpr std::size_t INDEX = 9;
    ruzad_ived::plugins::battle::CarveForm form;
    BattleReply reply;
};

// ---- Mines ----

// A mine ajax reply read, or why the request or its reading failed.
using MineAjaxResult = std::expected<ruzad_ived::plugins::movement::mine::ajax::MineAjaxOutcome, std::string>;

// One step in a mine; `pg_id` and `vcode` come from the mine page.
struct MineStep
{
    static constexpr std::size_t INDEX = 18;
    ruzad_ived::plugins::movement::mine::atlas::MineDir dir = ruzad_ived::plugins::movement::mine::atlas::MineDir::Up;
    std::uint64_t pg_id = 0;
    std::string vcode;
    rt::OneshotSender<MineAjaxResult> reply;
};

// A lift ride one level up or down.
struct MineElevator
{
    static constexpr std::size_t INDEX = 19;
    bool up = false;
    std::uint64_t pg_id = 0;
    std::string vcode;
    rt::OneshotSender<MineAjaxResult> reply;
};

struct MineDigg
{
    static constexpr std::size_t INDEX = 20;
    std::uint64_t pg_id = 0;
    std::string vcode;
    rt::OneshotSender<MineAjaxResult> reply;
};

// In hand, and the game shows the mine again.
struct MineToolEquipped
{
    bool operator==(const MineToolEquipped&) const = default;
};

// A battle page came up while equipping.
struct MineToolInterrupted
{
    bool operator==(const MineToolInterrupted&) const = default;
};

// None of the named items is carried.
struct MineToolNotFound
{
    bool operator==(const MineToolNotFound&) const = default;
};

struct MineToolFailed
{
    std::string text;
    bool operator==(const MineToolFailed&) const = default;
};

using MineToolOutcome = std::variant<MineToolEquipped, MineToolInterrupted, MineToolNotFound, MineToolFailed>;

// Takes the first carried of `names` in hand and goes back to the mine.
struct EquipPickaxe
{
    static constexpr std::size_t INDEX = 21;
    std::vector<std::string> names;
    rt::OneshotSender<MineToolOutcome> reply;
};

struct EquipTorch
{
    static constexpr std::size_t INDEX = 22;
    std::vector<std::string> names;
    rt::OneshotSender<MineToolOutcome> reply;
};

// ---- Fishing gear and baits ----

// The rod in hand (and how the net stands) after the gear excursion.
struct FishGearReady
{
    // Empty when no rod was seen.
    std::string rod;
    // The copy this action put on or found worn.
    std::optional<std::string> uid;
    bool put_on = false;
    bool net_worn = false;
    // A net is worn or lies in the inventory.
    bool net_available = false;
    bool operator==(const FishGearReady&) const = default;
};

// No acceptable rod is worn or carried.
struct FishGearNoRod
{
    bool operator==(const FishGearNoRod&) const = default;
};

struct FishGearBattle
{
    bool operator==(const FishGearBattle&) const = default;
};

struct FishGearFailed
{
    std::string text;
    bool operator==(const FishGearFailed&) const = default;
};

using FishGearReply = std::variant<FishGearReady, FishGearNoRod, FishGearBattle, FishGearFailed>;

// Puts on the first carried rod of `rods` outside `skip_uids`, with the
// landing net when `with_net`; `replace_worn`: the worn rod was refused.
struct FishEnsureGear
{
    static constexpr std::size_t INDEX = 23;
    std::vector<std::string> rods;
    std::vector<std::string> skip_uids;
    rt::OneshotSender<FishGearReply> reply;
    bool with_net = false;
    bool replace_worn = false;
};

struct BaitNotReached
{
    std::string text;
    bool operator==(const BaitNotReached&) const = default;
};

struct BaitEngaged
{
    bool operator==(const BaitEngaged&) const = default;
};

struct BaitNotCarried
{
    bool operator==(const BaitNotCarried&) const = default;
};

struct BaitNotUsable
{
    bool operator==(const BaitNotUsable&) const = default;
};

struct BaitNotConsumed
{
    bool operator==(const BaitNotConsumed&) const = default;
};

struct BaitNotBattle
{
    std::string text;
    bool operator==(const BaitNotBattle&) const = default;
};

struct BaitFailed
{
    std::string text;
    bool operator==(const BaitFailed&) const = default;
};

using BaitOutcome = std::
    variant<BaitNotReached, BaitEngaged, BaitNotCarried, BaitNotUsable, BaitNotConsumed, BaitNotBattle, BaitFailed>;

// Uses a bait that calls a fight.
struct UseBait
{
    static constexpr std::size_t INDEX = 41;
    rt::OneshotSender<BaitOutcome> reply;
    ruzad_ived::page::inventory::BaitKind kind = ruzad_ived::page::inventory::BaitKind::Bait;
};

// ---- Clearing, transfers, the post office, the treasury, consumable sets and other players ----

// One stack to throw out and how many of its pieces.
struct ThrowTarget
{
    std::string uid;
    std::uint32_t count = 0;
    bool operator==(const ThrowTarget&) const = default;
};

struct ThrowOutcome
{
    std::uint32_t deleted = 0;
    std::uint32_t skipped = 0;
    bool operator==(const ThrowOutcome&) const = default;
};

// Deletes pieces of the stacks through the item links of `page_url`.
struct ThrowOut
{
    static constexpr std::size_t INDEX = 50;
    std::vector<ThrowTarget> stacks;
    std::string page_url;
    rt::OneshotSender<ThrowOutcome> reply;
};

enum class TransferKind : std::uint8_t
{
    Transfer = 0,
    Present = 1,
};

// Transfers and the post office: `error` is the game's own refusal line.
struct SendOutcome
{
    std::uint32_t sent = 0;
    std::uint32_t skipped = 0;
    std::optional<std::string> error;
    bool operator==(const SendOutcome&) const = default;
};

// Hands `count` pieces of the stack `uid` to `recipient`, at most 99 a post.
struct TransferItems
{
    static constexpr std::size_t INDEX = 51;
    std::string uid;
    std::string recipient;
    std::string page_url;
    rt::OneshotSender<SendOutcome> reply;
    std::uint32_t count = 0;
    TransferKind kind = TransferKind::Transfer;
};

struct TrashOutcome
{
    std::optional<double> piece_mass;
    std::uint32_t thrown = 0;
    std::uint32_t skipped = 0;
    bool weight_refreshed = false;
    bool operator==(const TrashOutcome&) const = default;
};

// Throws out up to 12 pieces of the junk item from the quest items tab.
struct DiscardTrash
{
    static constexpr std::size_t INDEX = 52;
    rt::OneshotSender<TrashOutcome> reply;
};

// Sends the items of `uids` one by one from the post office page `page_url`.
struct PostSend
{
    static constexpr std::size_t INDEX = 54;
    std::vector<std::string> uids;
    std::string page_url;
    rt::OneshotSender<SendOutcome> reply;
};

// Every requested uid ends in exactly one of the lists.
struct TreasuryOutcome
{
    std::vector<std::uint64_t> taken;
    std::vector<std::uint64_t> skipped;
    bool reached = false;
    bool operator==(const TreasuryOutcome&) const = default;
};

// Takes the items out of the clan treasury.
struct TreasuryApply
{
    static constexpr std::size_t INDEX = 55;
    std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem> items;
    rt::OneshotSender<TreasuryOutcome> reply;
    // Ends on the main page instead of reloading a frame that shows the treasury.
    bool skip_frame_reload = false;
};

// Puts the items into the clan treasury.
struct TreasuryDonate
{
    static constexpr std::size_t INDEX = 56;
    std::vector<ruzad_ived::plugins::clan_treasury::RecordedItem> items;
    rt::OneshotSender<TreasuryOutcome> reply;
};

// One consumable of a set: a consumables catalog id and how many pieces.
struct ConsumableSetItem
{
    std::string item;
    std::uint8_t count = 1;
    bool operator==(const ConsumableSetItem&) const = default;
};

struct SetItemUsed
{
    std::string item;
    std::uint8_t count = 0;
    bool operator==(const SetItemUsed&) const = default;
};

struct SetBlocked
{
    std::string reason;
    bool operator==(const SetBlocked&) const = default;
};

struct SetDone
{
    std::vector<SetItemUsed> used;
    std::vector<std::string> out_of_stock;
    std::vector<std::string> not_confirmed;
    std::vector<std::string> refused;
    std::vector<std::string> interrupted;
    std::vector<std::string> failed;
    bool operator==(const SetDone&) const = default;
};

using SetUseOutcome = std::variant<SetBlocked, SetDone>;

// Uses the set's consumables one after another in one inventory trip.
struct UseConsumableSet
{
    static constexpr std::size_t INDEX = 57;
    std::vector<ConsumableSetItem> items;
    rt::OneshotSender<SetUseOutcome> reply;
    // Settles `RestoreAndReload` when true, else `RestoreOnly`.
    bool reload_after = true;
};

struct PlayerUsed
{
    std::optional<std::string> message;
    bool operator==(const PlayerUsed&) const = default;
};

struct PlayerOutOfStock
{
    bool only_kept = false;
    bool operator==(const PlayerOutOfStock&) const = default;
};

struct PlayerBlocked
{
    std::string reason;
    bool operator==(const PlayerBlocked&) const = default;
};

struct PlayerFailed
{
    std::string reason;
    bool operator==(const PlayerFailed&) const = default;
};

using PlayerActionOutcome = std::variant<PlayerUsed, PlayerOutOfStock, PlayerBlocked, PlayerFailed>;

// One player-actions catalog row used on `target_nick`. `mode`: 0 a single
// use, 1 a step of a series, 2 a kind this build does not offer.
struct PlayerAction
{
    static constexpr std::size_t INDEX = 58;
    std::string target_nick;
    std::string action_id;
    rt::OneshotSender<PlayerActionOutcome> reply;
    std::uint8_t mode = 0;
};

struct AttackStarted
{
    bool operator==(const AttackStarted&) const = default;
};

struct AttackRefused
{
    std::string reason;
    bool operator==(const AttackRefused&) const = default;
};

struct AttackBlocked
{
    std::string reason;
    bool operator==(const AttackBlocked&) const = default;
};

struct AttackUnavailable
{
    std::string reason;
    bool operator==(const AttackUnavailable&) const = default;
};

struct AttackFailed
{
    std::string reason;
    bool operator==(const AttackFailed&) const = default;
};

using MapAttackOutcome = std::variant<AttackStarted, AttackRefused, AttackBlocked, AttackUnavailable, AttackFailed>;

// Attacks `nick` from the world map; the executor encodes the nick itself.
struct MapAttack
{
    static constexpr std::size_t INDEX = 59;
    std::string nick;
    // The sender's encoding of `nick`; not trusted, kept for the senders.
    std::string pnick;
    rt::OneshotSender<MapAttackOutcome> reply;
};

enum class OutOfStockReason : std::uint8_t
{
    Missing = 0,
    Unusable = 1,
    OnlyCrafted = 2,
};

struct HealRequestSent
{
    bool operator==(const HealRequestSent&) const = default;
};

struct Healed
{
    bool operator==(const Healed&) const = default;
};

struct HealNoTrauma
{
    bool operator==(const HealNoTrauma&) const = default;
};

struct HealInBattle
{
    bool operator==(const HealInBattle&) const = default;
};

struct HealOutOfStock
{
    OutOfStockReason reason = OutOfStockReason::Missing;
    bool operator==(const HealOutOfStock&) const = default;
};

struct HealBlocked
{
    std::string reason;
    bool operator==(const HealBlocked&) const = default;
};

struct HealFailed
{
    std::string reason;
    bool operator==(const HealFailed&) const = default;
};

struct HealUnknown
{
    bool operator==(const HealUnknown&) const = default;
};

// In the order of the outcome's values 0 to 7.
using HealOutcome = std::
    variant<HealRequestSent, Healed, HealNoTrauma, HealInBattle, HealOutOfStock, HealBlocked, HealFailed, HealUnknown>;

// Offers `target_nick` a treatment of `trauma` with a kit, for `price` NV.
struct DoctorHeal
{
    static constexpr std::size_t INDEX = 60;
    std::string target_nick;
    rt::OneshotSender<HealOutcome> reply;
    std::uint32_t price = 0;
    ruzad_ived::settings::doctor_auto_heal::TraumaGrade trauma =
        ruzad_ived::settings::doctor_auto_heal::TraumaGrade::Light;
};

// ---- Treasure digging ----

// What a dig answers: the game's message and wait, no shovel to dig with,
// or a failure text.
using DigOutcome = ruzad_ived::plugins::movement::driver::state::DigOutcome;

// Nothing to put back: no shovel went on.
struct RedressNotNeeded
{
    bool operator==(const RedressNotNeeded&) const = default;
};

struct RedressComplect
{
    std::string name;
    bool operator==(const RedressComplect&) const = default;
};

struct RedressWeapon
{
    std::string name;
    bool operator==(const RedressWeapon&) const = default;
};

// A shovel went on and the weapon it displaced is not known.
struct RedressStuck
{
    bool operator==(const RedressStuck&) const = default;
};

// What to put back on after a dig with a shovel.
using RedressPlan = std::variant<RedressNotNeeded, RedressComplect, RedressWeapon, RedressStuck>;

struct RedressDone
{
    std::string name;
    bool operator==(const RedressDone&) const = default;
};

struct RedressFailed
{
    std::string reason;
    bool operator==(const RedressFailed&) const = default;
};

// May work later; a retry takes `plan`.
struct RedressDeferred
{
    RedressPlan plan;
    std::string reason;
    bool operator==(const RedressDeferred&) const = default;
};

using RedressReply = std::variant<RedressDone, RedressFailed, RedressDeferred>;

// A shovel from the inventory, the dig button of the map, and the own gear
// (or `complect_after`) back on afterwards.
struct AutoDigg
{
    static constexpr std::size_t INDEX = 26;
    std::vector<std::string> shovels;
    std::optional<std::string> complect_after;
    rt::OneshotSender<DigOutcome> reply;
};

// The gear put back on after a dig; `fallback`, the weapon worn before the
// shovel, is tried once when a complect cannot be.
struct AutoDigRedress
{
    static constexpr std::size_t INDEX = 27;
    RedressPlan redress_target;
    std::optional<std::string> fallback;
    rt::OneshotSender<RedressReply> reply;
};

// A dig with whatever is in hand; `sm` goes out as one digit.
struct BareDig
{
    static constexpr std::size_t INDEX = 28;
    std::string vcode;
    rt::OneshotSender<DigOutcome> reply;
    std::uint8_t sm = 0;
};

// A text report of what an automatic dig would do.
struct DigProbe
{
    static constexpr std::size_t INDEX = 29;
    rt::OneshotSender<std::string> reply;
};

// ---- The gathering tool and the doctor's turbo heal ----

using settings::push_state::Profession;

struct ToolEquipped
{
    std::string name;
    bool operator==(const ToolEquipped&) const = default;
};

struct ToolNothingToEquip
{
    bool operator==(const ToolNothingToEquip&) const = default;
};

struct ToolBattle
{
    bool operator==(const ToolBattle&) const = default;
};

struct ToolFailed
{
    std::string text;
    bool operator==(const ToolFailed&) const = default;
};

using ToolEquipOutcome = std::variant<ToolEquipped, ToolNothingToEquip, ToolBattle, ToolFailed>;

// The gathering feature's tool latch and wear count, as the tool equip sees
// them. Each call takes the feature's own lock for its one read or write.
class GatheringToolPort
{
public:
    virtual ~GatheringToolPort() = default;
    // The profession's tool is known to be missing from the inventory.
    [[nodiscard]] virtual bool tool_missing(Profession profession) = 0;
    // The tool just put on, for the wear count.
    virtual void record_spent(Profession profession, std::string_view name, std::string_view uid) = 0;
    // Records a missing tool, a battle to retry after or a success, and
    // announces the latch.
    virtual void apply_tool_outcome(Profession profession, const ToolEquipOutcome& outcome) = 0;
};

// Takes the profession's gathering tool into the hand, the first of `names`
// the inventory holds.
struct EquipTool
{
    static constexpr std::size_t INDEX = 53;
    std::vector<std::string> names;
    rt::OneshotSender<ToolEquipOutcome> reply;
    Profession profession = Profession::Lumberjack;
};

// What the game showed besides the heal's outcome.
enum class TurboFollowUp : std::uint8_t
{
    Nothing = 0,
    // A battle, a page that is not the inventory, an inventory failure.
    PageLeft = 1,
    // The heal was not understood and the kits page had gone stale before it.
    CodeRotated = 2,
};

struct TurboHealReply
{
    HealOutcome outcome = HealUnknown{};
    TurboFollowUp follow_up = TurboFollowUp::Nothing;
    bool operator==(const TurboHealReply&) const = default;
};

// Heals `target_nick` with a kit of the «Аптечки» tab, kept between heals.
struct DoctorTurbo
{
    static constexpr std::size_t INDEX = 61;
    std::string target_nick;
    rt::OneshotSender<TurboHealReply> reply;
    ruzad_ived::settings::doctor_auto_heal::TraumaGrade trauma =
        ruzad_ived::settings::doctor_auto_heal::TraumaGrade::Light;
};

// ---- Buildings of the map tile ----

// The building a map tile holds; each kind's page kind and Russian names are
// in `executors::tile_building`.
enum class TileBuilding : std::uint8_t
{
    Castle = 0,
    Tower = 1,
    EmeraldShop = 2,
    Pier = 3,
    Fort = 4,
};

struct BuildingEntered
{
    bool operator==(const BuildingEntered&) const = default;
};

// The character stands on a map tile without an entrance.
struct BuildingNoEntrance
{
    bool operator==(const BuildingNoEntrance&) const = default;
};

struct BuildingFailed
{
    std::string text;
    bool operator==(const BuildingFailed&) const = default;
};

using EnterBuildingReply = std::variant<BuildingEntered, BuildingNoEntrance, BuildingFailed>;

// Into the tile's building by the map's "dep" button; `reload_frame` asks the
// front end to reload the game frame after an entry.
struct EnterBuilding
{
    static constexpr std::size_t INDEX = 75;
    rt::OneshotSender<EnterBuildingReply> reply;
    TileBuilding building = TileBuilding::Castle;
    bool reload_frame = false;
};

// Out of the building's own page by its "up" button, onto the map.
struct ExitBuilding
{
    static constexpr std::size_t INDEX = 76;
    ActionReply reply;
    TileBuilding building = TileBuilding::Castle;
};

// ---- The fair's quests and shop ----

struct FairMenuList
{
    std::vector<ruzad_ived::page::quest::QuestChoice> quests;
    bool operator==(const FairMenuList&) const = default;
};

// The menu opened one quest at once.
struct FairMenuOpened
{
    std::uint32_t qid = 0;
    bool operator==(const FairMenuOpened&) const = default;
};

struct FairNoQuestGiver
{
    bool operator==(const FairNoQuestGiver&) const = default;
};

struct FairFailed
{
    std::string text;
    bool operator==(const FairFailed&) const = default;
};

using FairQuestMenuReply = std::variant<FairMenuList, FairMenuOpened, FairNoQuestGiver, FairFailed>;

// The game's answer texts joined with one blank.
struct FairActDone
{
    std::string text;
    bool operator==(const FairActDone&) const = default;
};

// The quest is in another mode (0 when the game answered with the list).
struct FairActNotReady
{
    std::uint8_t mode = 0;
    bool operator==(const FairActNotReady&) const = default;
};

using FairQuestActReply = std::variant<FairActDone, FairActNotReady, FairFailed>;

// The ids in mode 2, in the order asked, or a failure text.
using FairRecheckReply = std::expected<std::vector<std::uint32_t>, std::string>;

struct FairItemCounts
{
    std::vector<std::pair<std::string, std::uint32_t>> counts;
    bool operator==(const FairItemCounts&) const = default;
};

// The inventory request failed or a battle interrupted it.
struct FairItemsTransient
{
    std::string text;
    bool operator==(const FairItemsTransient&) const = default;
};

using FairQuestItemsReply = std::variant<FairItemCounts, FairItemsTransient, FairFailed>;

struct FairShopReply
{
    // Present when the run stopped on a failure or a refusal.
    std::optional<std::string> message;
    bool left_known = false;
    std::uint32_t left = 0;
    std::uint32_t wanted = 0;
    // The units set out to buy once the portions were fitted to the money.
    std::uint32_t target = 0;
    std::uint32_t bought = 0;
    bool operator==(const FairShopReply&) const = default;
};

// The quest giver's menu on the current tile.
struct FairQuestMenu
{
    static constexpr std::size_t INDEX = 77;
    rt::OneshotSender<FairQuestMenuReply> reply;
};

// Takes (`hand_in` false) or hands in one quest.
struct FairQuestAct
{
    static constexpr std::size_t INDEX = 78;
    rt::OneshotSender<FairQuestActReply> reply;
    std::uint32_t qid = 0;
    bool hand_in = false;
};

struct FairQuestRecheck
{
    static constexpr std::size_t INDEX = 79;
    std::vector<std::uint32_t> qids;
    rt::OneshotSender<FairRecheckReply> reply;
};

// Counts the named items the inventory holds.
struct FairQuestItems
{
    static constexpr std::size_t INDEX = 80;
    std::vector<std::string> names;
    rt::OneshotSender<FairQuestItemsReply> reply;
};

// Buys units of `item` in the shop the character stands in, the portions
// in order while the character's NV lasts.
struct FairShopBuy
{
    static constexpr std::size_t INDEX = 81;
    std::string item;
    std::vector<std::uint32_t> portions;
    rt::OneshotSender<FairShopReply> reply;
    std::uint32_t cat_id = 60;
};

// ---- Shops and the market ----

struct ShopSellOpen
{};

struct ShopSellList
{
    std::string vcode;
    std::uint32_t pg_id = 0;
    std::uint32_t cat_id = 0;
};

// The listing row of the item sold, as far as the sale uses it.
struct ShopSellRow
{
    std::string vcode;
    std::uint64_t uid = 0;
    // NV per unit.
    double price = 0;
};

struct ShopSellItems
{
    ShopSellRow row;
    std::uint32_t count = 0;
    std::uint32_t cat_id = 0;
    std::uint32_t pg_id = 0;
};

using ShopSellKind = std::variant<ShopSellOpen, ShopSellList, ShopSellItems>;

struct ShopShell
{
    std::uint32_t pg_id = 0;
    std::string code;
    bool operator==(const ShopShell&) const = default;
};

struct ShopAnswer
{
    ruzad_ived::page::shop::ShopReply reply;
    bool operator==(const ShopAnswer&) const = default;
};

struct ShopSellFailed
{
    std::string text;
    bool operator==(const ShopSellFailed&) const = default;
};

using ShopSellReply = std::variant<ShopShell, ShopAnswer, ShopSellFailed>;

struct ShopSell
{
    static constexpr std::size_t INDEX = 82;
    ShopSellKind kind = ShopSellOpen{};
    rt::OneshotSender<ShopSellReply> reply;
};

// The market's ajax reply: parts separated by "|", the listing code after
// the first "@" of the second part, and a status at the end.
struct MarketReply
{
    // Empty only when `error` is present.
    std::string code;
    // The fourth part when it is no status.
    std::string detail;
    std::optional<std::string> error;

    friend bool operator==(const MarketReply&, const MarketReply&) = default;
};

struct MarketOpen
{};

struct MarketList
{
    std::uint32_t cat_id = 0;
    std::string vcode;
};

struct MarketOffers
{
    std::uint32_t cat_id = 0;
    std::uint32_t w_uid = 0;
    std::string vcode;
};

using MarketQueryKind = std::variant<MarketOpen, MarketList, MarketOffers>;

struct MarketShell
{
    std::string code;
    bool operator==(const MarketShell&) const = default;
};

struct MarketWrongPage
{
    ruzad_ived::page::PageKind page;
    bool operator==(const MarketWrongPage&) const = default;
};

struct MarketListing
{
    MarketReply reply;
    bool operator==(const MarketListing&) const = default;
};

struct MarketFailed
{
    std::string text;
    bool operator==(const MarketFailed&) const = default;
};

using MarketQueryReply = std::variant<MarketShell, MarketWrongPage, MarketListing, MarketFailed>;

// Reads the market without changing anything.
struct MarketQuery
{
    static constexpr std::size_t INDEX = 83;
    MarketQueryKind kind = MarketOpen{};
    rt::OneshotSender<MarketQueryReply> reply;
};

// ---- The slot machine ----

struct SpinOutcome
{
    std::array<std::uint8_t, 3> reels{};
    std::string text;
    std::uint64_t amount_milli = 0;
    // 0 nothing; 1, 2 and 3 the kinds of prize.
    std::uint8_t prize_class = 0;
    std::string note;
    bool enabled = false;
    bool operator==(const SpinOutcome&) const = default;
};

using SpinReply = std::expected<SpinOutcome, std::string>;

// One spin: the free one, or a paid one (`paid`).
struct SlotSpin
{
    static constexpr std::size_t INDEX = 84;
    std::string vcode;
    rt::OneshotSender<SpinReply> reply;
    bool paid = false;
};

// ---- The DNV exchange ----

// The dnv_market settings section in force when the sweep was sent.
struct DnvMarketSettings
{
    // NV: the most one offer may cost.
    std::uint64_t max_spend = 0;
    std::uint32_t interval_minutes = 0;
    bool enabled = false;
};

// One sweep of the exchange; answers whether to try again soon.
struct DnvMarketBid
{
    static constexpr std::size_t INDEX = 85;
    DnvMarketSettings settings;
    rt::OneshotSender<bool> reply;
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
