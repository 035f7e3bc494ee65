#pragma once

// The session side of inventory excursions: the screened way into the
// inventory (`open_inventory_page`), a given view with the check that the
// game really shows it, the equip routine over a parsed page, and the way
// back (`settle_excursion`, `run_settle`, `leave_page`, `record_landing`),
// including the discharge of a put-off settle before an ordinary action.
//
// Thread: the dispatcher's task.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/excursion.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace rozuz_ovezoz::proxy::service
{
struct ProxyService;
}

namespace rozuz_ovezoz::plugins::inventory
{
struct InventoryRecord;
}

namespace rozuz_ovezoz::action_queue
{
struct DeferredRecord;
}

namespace rozuz_ovezoz::action_queue::executors::session
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::session";
inline constexpr std::uint32_t PAGE_ATTEMPTS = 3;

using ruzad_ived::page::InventoryCategory;

// What an excursion touches: the game's pages through the session's client,
// the busy period, the stored go=inv route, the inventory record (for the
// inventory's own executors), the deferred drainer's batch flag, and the
// calls into the modules that keep the inventory's pages, the workshop's
// stock and the city room, publish a map landing, screen an action, keep the
// vitals' maxima, keep a page for the frame's replay and take in a mine page.
struct SessionPorts
{
    util::GamePorts game;
    util::BusyPorts busy;
    // Holds the stored go=inv entry route.
    std::shared_ptr<proxy::service::ProxyService> proxy;
    // None before the inventory feature is wired.
    std::shared_ptr<plugins::inventory::InventoryRecord> inventory;
    // None without a deferred drainer: settles always run at once then.
    std::shared_ptr<DeferredRecord> deferred;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    // An inventory page read here, for the inventory's record; each of the
    // three is none before the inventory feature is wired: no page is noted
    // then, and the workshop and the weapon slots are not looked at either.
    std::function<void(const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page)>
        inventory_page_seen;
    // A page a return landed on, for the workshop's resource stock and its
    // kept resource form: none when it is no workshop resource form, else
    // whether the rack listed resources (a form kept for the next craft).
    std::function<std::optional<bool>(std::string_view body)> workshop_page_seen;
    // The items worn in the two weapon slots of the kept inventory page.
    std::function<std::vector<ruzad_ived::plugins::inventory::page::inventory_page::SlotEntry>()> weapon_slots;
    // Publishes a return's map landing.
    std::function<void(const ruzad_ived::page::MapPage& map)> map_landing;
    // Re-seeds the city room from a quarter landing; none without the
    // movement feature: a city landing re-seeds nothing.
    std::function<void(std::string_view body)> city_landing;
    // The full screen of an action: none when it may go, else the refusal text.
    std::function<std::optional<std::string>(std::string_view label)> free_to_act;
    // The refusal text while a fight or a lock holds the page.
    std::function<std::string(std::string_view label)> battle_text;
    // The vitals an inventory page shows, for the restore watch's maxima.
    std::function<void(const ruzad_ived::page::vitals::PageVitals&)> vitals_seen;
    // A main page fetched here, kept for the frame's next replay load.
    std::function<void(std::string_view body, const ruzad_ived::page::PageKind& kind)> keep_main_for_replay;
    // A mine page a return landed on.
    std::function<void(ruzad_ived::plugins::mines::parser::MinePage page)> mine_page;
};

// Takes the pending settle, if any, and runs it; a session already on the
// map, in a mine or a city gets no return page (" — no restore").
void discharge_deferred_settle(const SessionPorts& ports);
// Runs a settle already taken, as `discharge_deferred_settle` does.
void discharge_settle(const excursion::DeferredSettle& settle, const SessionPorts& ports);

// "main.php?im=<n>", "main.php?wca=<n>", none "main.php?wfo=1".
[[nodiscard]] std::string inventory_view_path(const std::optional<InventoryCategory>& category);

// The view a category shows: Special for `Im` n other than 0, else Wearables.
[[nodiscard]] ruzad_ived::page::InventoryKind expected_view(const std::optional<InventoryCategory>& category);

struct LandingMatch
{
    std::string body;
};

struct LandingOffScope
{
    std::string body;
};

struct LandingNotInventory
{
    std::string body;
};

struct LandingInBattle
{};

using InventoryLanding = std::variant<LandingMatch, LandingOffScope, LandingNotInventory, LandingInBattle>;

[[nodiscard]] InventoryLanding check_inventory_landing(
    const std::optional<InventoryCategory>& category,
    std::string body);

// Opens the view (after "main.php?im=0" unless the session is already on the
// wearables view), retrying once after a warm-up when it lands off scope.
[[nodiscard]] std::expected<std::string, std::string> open_inventory_view(
    const SessionPorts& ports,
    std::string_view tag,
    const std::optional<InventoryCategory>& category);

// Follows `route`, then opens the view; none when the landing is no inventory page.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> enter_inventory_view(
    const SessionPorts& ports,
    std::string_view route,
    std::string_view tag,
    const std::optional<InventoryCategory>& category);

// ---- Links taken from pages ----

// The link as a URL on the main game base; refused when it is not a plain
// path (a scheme, "//", a backslash or a control character).
[[nodiscard]] std::expected<std::string, std::string> page_link_url(
    const upstream::hosts::UpstreamHosts& hosts,
    std::string_view link);

// The go=ret button's link of a parsed inventory page.
[[nodiscard]] std::optional<std::string> return_link_of(
    const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page);

// The first «Вернуться» (go=ret) button's link of the page.
[[nodiscard]] std::optional<std::string> find_return_link(std::string_view body);

// ---- The screened way into the inventory ----

enum class GuardLevel
{
    // Also refused while the map cooldown runs or the walk is busy.
    Full,
    // Refused only during a fight or a lock.
    Light,
};

// 0 is `Full`, any other value `Light`.
[[nodiscard]] GuardLevel guard_level_from(std::uint8_t value);

// None: the action may go; else the refusal text.
[[nodiscard]] std::optional<std::string> check_action_guard(
    const SessionPorts& ports,
    GuardLevel level,
    std::string_view label);

inline constexpr std::string_view OPENING_STAGE = "Открываем инвентарь…";
inline constexpr std::string_view RETURNING_STAGE = "Возвращаемся…";
inline constexpr std::string_view NO_ROUTE_HERE_TEXT = "инвентарь сейчас недоступен на этой странице";
inline constexpr std::string_view NO_ROUTE_TEXT =
    "no route to the inventory page (visit the map or character page first)";

struct OpenUnavailable
{
    std::string text;
};

struct OpenFailed
{
    std::string text;
};

struct OpenNotInventory
{
    std::string body;
};

struct OpenWrongCategory
{
    std::string body;
};

struct OpenBattleInterrupted
{};

using InventoryOpenError =
    std::variant<OpenUnavailable, OpenFailed, OpenNotInventory, OpenWrongCategory, OpenBattleInterrupted>;

// The Russian user text of the failure.
[[nodiscard]] std::string inventory_open_message(const InventoryOpenError& error);

// GETs "main.php"; a go=inv button found there is stored in `InvEntryUrl`
// and answered; none when the page offers none.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> derive_inventory_route(
    const SessionPorts& ports,
    std::string_view tag);

// Screens the action, enters the inventory the way the game expects (the
// stored go=inv route, probing for one when the pages offer none), asks for
// the view and falls back once per route source when the game answers with
// another page. The inventory page's raw bytes.
[[nodiscard]] std::expected<std::string, InventoryOpenError> open_inventory_page(
    const SessionPorts& ports,
    GuardLevel level,
    std::string_view label,
    const std::optional<InventoryCategory>& category);

// Returns once no page load of the web view is in flight, or after
// `timeout` with a warning; logs under `rozuz_ovezoz::proxy_state`.
void wait_frame_loads(const util::FrameQuietPorts& ports, std::string_view label, std::chrono::nanoseconds timeout);
void wait_frame_loads(const SessionPorts& ports, std::string_view label, std::chrono::nanoseconds timeout);

// ---- Settling ----

// Settles now, or stores the settle for later while the deferred drainer
// runs a batch (the newest wins).
void settle_excursion(
    const SessionPorts& ports,
    const std::optional<std::string>& page,
    std::string_view label,
    excursion::SettleMode mode);

// Asks the front end to reload its game frame, naming `source`.
void reload_frame(const SessionPorts& ports, std::string_view source, events::frame_reload::FrameReloadKind kind);

// Leaves the excursion page and reloads the game frame as the mode says.
void run_settle(
    const std::optional<std::string>& page,
    std::string_view label,
    const SessionPorts& ports,
    excursion::SettleMode mode);

// Through the page's «Вернуться», or out of a building by «Подняться».
void leave_page(const SessionPorts& ports, std::string_view label, std::string_view body);

// Follows the return path; retries once with a differing go=ret link when
// the game keeps the session on an inventory or info page; the landing goes
// through `record_landing`. Failures are logged.
void return_to_location(const SessionPorts& ports, std::string_view tag, std::string_view path);

// The map tile to the front end ("player:tile") and whether the map offers
// the inventory.
void note_map_page(const SessionPorts& ports, const ruzad_ived::page::MapPage& map);

// Takes in the page a return landed on: the map tile, or the go=inv route.
void record_landing(const SessionPorts& ports, std::string_view label, std::string_view body);

// A failed step settles with its last page before it is handed on.
template <class T>
T settle_on_failure(
    T result,
    const SessionPorts& ports,
    std::string_view tag,
    const std::optional<std::string>& page,
    std::uint8_t flag)
{
    if (!result)
    {
        settle_excursion(
            ports,
            page,
            tag,
            flag == 0 ? excursion::SettleMode::RestoreReloadIfInventoryOrWorkshop
                      : excursion::SettleMode::RestoreAndReload);
    }
    return result;
}

// ---- Equipping named items ----

struct EquipOk
{
    std::string equipped;
    std::optional<std::string> uid;
    bool operator==(const EquipOk&) const = default;
};

struct EquipNotFound
{
    bool operator==(const EquipNotFound&) const = default;
};

struct EquipServerReject
{
    std::string message;
    bool operator==(const EquipServerReject&) const = default;
};

struct EquipInterrupted
{
    bool operator==(const EquipInterrupted&) const = default;
};

struct EquipFailed
{
    std::string reason;
    bool operator==(const EquipFailed&) const = default;
};

using EquipOutcome = std::variant<EquipOk, EquipNotFound, EquipServerReject, EquipInterrupted, EquipFailed>;

// `Ok { equipped: "Лопата", uid: None }`, `NotFound`, `Failed { reason: "…" }`.
[[nodiscard]] std::string equip_outcome_debug(const EquipOutcome& outcome);

struct EquipResult
{
    // The slot-2 item before an equip request that went `Ok`.
    std::optional<std::string> held_before;
    // The go=ret link of the last inventory page seen.
    std::optional<std::string> return_link;
    EquipOutcome outcome = EquipNotFound{};
    bool requested = false;
    // The paper doll did not show the item after the equip.
    bool unconfirmed = false;
};

// Opens the inventory (guard `Light`) and reads the page, handing it to the
// inventory observers; the failure as an outcome.
[[nodiscard]] std::expected<ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage, EquipOutcome>
open_parsed_inventory_view(
    std::string_view label,
    const SessionPorts& ports,
    const std::optional<InventoryCategory>& category);

// Puts on the first of `names` the page lists in a usable state and outside
// `excluded`, then checks the paper doll of the answer.
[[nodiscard]] EquipResult equip_first_of(
    std::span<const std::string> names,
    std::span<const std::string> excluded,
    const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page,
    const SessionPorts& ports);

struct EquipRequest
{
    std::string_view label;
    std::span<const std::string> names;
    std::span<const std::string> excluded;
    std::optional<InventoryCategory> category;
    // An item of `names` already in slot 2 or 12 counts as worn; nothing is sent.
    bool check_worn = false;
};

[[nodiscard]] EquipResult equip_by_names(const SessionPorts& ports, const EquipRequest& request);

// The running excursion's busy state shows `item` at `stage`; without a
// running excursion nothing happens.
void show_excursion_item(const SessionPorts& ports, std::string_view item, std::string_view stage);

// The running excursion's busy state shows the item being put on.
void show_equip_progress(const SessionPorts& ports, std::string_view name);

// Opens the view of `category` and puts on the first of `items` it lists;
// nothing is held back and an item already worn is not looked for.
[[nodiscard]] EquipResult run_equip_excursion(
    std::string_view tag,
    std::span<const std::string> items,
    const std::optional<InventoryCategory>& category,
    const SessionPorts& ports);

// The step text, or "после «<step>» лопата «<name>» всё ещё надета" when the
// kept inventory page shows a shovel in a weapon slot.
[[nodiscard]] std::expected<std::string, std::string> check_shovel_removed(
    const SessionPorts& ports,
    std::string_view step);

} // namespace rozuz_ovezoz::action_queue::executors::session
