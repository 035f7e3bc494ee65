#pragma once

// The end of a gear excursion: the way back from the inventory to the world
// map by the page's return link, the last step of the fishing gear excursion,
// and a debug line of what the weapon slots hold.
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

#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::gathering::executor
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::gathering";
inline constexpr std::string_view GEAR_LABEL = "fishing-gear";
inline constexpr std::string_view NO_RETURN_LINK_TEXT = "нет ссылки возврата на карту после снаряжения";
inline constexpr std::string_view NOT_MAP_PREFIX = "return-to-map response was not a Map page: ";

// What the way back to the map touches: the busy period's stage, the page
// links, the game's requests, the map tile's note and the position's publishing.
struct ReturnPorts
{
    action_queue::util::BusyPorts busy;
    // The link as a URL on the main game base; refused when it is no plain path.
    std::function<std::expected<std::string, std::string>(std::string_view link)> link_url;
    action_queue::util::GamePorts game;
    // The map tile to the front end and whether the map offers the inventory.
    std::function<void(const ruzad_ived::page::MapPage& map)> note_map_page;
    rozuz_ovezoz::plugins::movement::pages::PagePorts pages;
};

// How auto-dig is switched off after a re-dress that cannot succeed.
struct AbandonPorts
{
    // The active character's key now.
    std::function<std::optional<std::string>()> active_character;
    // Saves "digging" / "autoDig" off in the player's settings.
    std::function<void()> switch_off;
    // A client line in the game chat view.
    std::function<void(std::string_view text)> chat_line;
    std::function<void(ruzad_ived::plugins::notifications::UserNotice notice)> notify;
};

// What the gear excursions and the digs touch beside the way back: the
// inventory's record and the player's settings (both may be absent in a
// bare engine), the session's inventory steps, the map action, the frame
// reload's sink, and the re-dress that follows a dig.
struct GatheringPorts
{
    ReturnPorts back;
    rozuz_ovezoz::events::event_sink::SharedEventSink sink;
    std::shared_ptr<plugins::inventory::InventoryRecord> inventory;
    std::shared_ptr<settings::PlayerSettings> player_settings;
    plugins::movement::executor::MovementPorts movement;
    action_queue::executors::session::SessionPorts session;
    // Follows the return path out of the inventory (failures are logged).
    std::function<void(std::string_view tag, std::string_view path)> return_to_location;
    std::function<void(std::string_view name)> show_equip_progress;
    std::function<action_queue::executors::session::EquipResult(
        const action_queue::executors::session::EquipRequest& request)>
        equip_by_names;
    std::function<std::expected<
        ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage,
        action_queue::executors::session::EquipOutcome>(
        std::string_view label,
        const std::optional<action_queue::executors::session::InventoryCategory>& category)>
        open_parsed_inventory;
    std::function<action_queue::executors::session::EquipResult(
        std::span<const std::string> names,
        std::span<const std::string> excluded,
        const ruzad_ived::plugins::inventory::page::inventory_page::InventoryPage& page)>
        equip_first_of;
    std::function<std::expected<std::string, std::string>(std::string_view step)> check_shovel_removed;
    std::function<plugins::inventory::kinds_complects::ComplectOutcome(std::string_view name, bool reload_after)>
        equip_complect;
    AbandonPorts abandon;
    // Defers the re-dress of `plan` until the character is free and starts
    // the task that follows its answers.
    std::function<void(const kinds::RedressPlan& plan, const std::optional<std::string>& previous_weapon)>
        follow_up_redress;
};

// Follows the return link (three GETs at most, 400 ms apart) and takes in
// the world map it lands on: the tile, the inventory flag, the position.
// A landing that is no map changes nothing.
[[nodiscard]] std::expected<ruzad_ived::page::MapPage, std::string> excursion_return_to_map(
    const ReturnPorts& ports,
    std::string_view label,
    std::string_view link);

// Back to the map after the gear was put on; the outcome unchanged, or why
// the way back failed. Without a link nothing is sent.
[[nodiscard]] std::expected<action_queue::executors::session::EquipOutcome, std::string> finish_gear_excursion(
    const GatheringPorts& ports,
    const std::optional<std::string>& link,
    action_queue::executors::session::EquipOutcome outcome);

inline constexpr std::string_view ROD_UNCONFIRMED_TEXT = "игра не приняла удочку при надевании";
inline constexpr std::string_view GEAR_UNSTABLE_TEXT = "снаряжение не удалось стабилизировать";
inline constexpr std::string_view GEAR_OPEN_FAILED_TEXT = "не удалось открыть инвентарь";

// The fishing gear excursion: the first carried rod of the list outside the
// skipped copies, and with `with_net` the landing net beside it, one
// inventory action a pass; back to the map when the gear is in hand.
[[nodiscard]] plugins::fishing::kinds::FishGearReply fish_ensure_gear(
    const GatheringPorts& ports,
    const plugins::fishing::kinds::FishEnsureGear& action);

// "«name» uid=… прочность=…" of each weapon slot of the kept inventory page,
// logged at debug level; nothing is read while that level is off.
void log_worn_weapon_slots(const GatheringPorts& ports, std::string_view label);

// ---- Treasure digging ----
//
// The automatic dig, the manual dig, the re-dress after a dig with its
// retries, and the dig probe. Actions run on the dispatcher's task; the
// retries run on their own task and reach the game only through queued
// actions.

inline constexpr std::string_view DIG_SCRIPT = "map_act_ajax.php";
inline constexpr std::string_view AUTO_DIG_LABEL = "auto-dig";
inline constexpr std::string_view AUTO_DIG_EQUIP_TAG = "auto-dig-equip";
inline constexpr std::string_view REDRESS_LABEL = "auto-dig-redress";
inline constexpr std::string_view MANUAL_DIG_SOURCE = "manual-dig";
inline constexpr std::string_view DIG_PROBE_LABEL = "dig-probe";
inline constexpr std::string_view UNKNOWN_WEAPON_TEXT = "прежнее оружие неизвестно";
inline constexpr std::string_view NOTHING_TO_PUT_ON_TEXT = "нечего надевать";
inline constexpr std::string_view NO_SHOVEL_RETURN_TEXT = "no return-to-map link after equipping the shovel";
inline constexpr std::string_view NO_DIG_BUTTON_TEXT = "dig button gone after returning to the map";
inline constexpr std::string_view SHOVEL_UNCONFIRMED_TEXT = "shovel equip failed: the paper doll does not show it";
inline constexpr std::uint8_t REDRESS_ATTEMPTS = 3;
inline constexpr std::chrono::seconds REDRESS_RETRY_WAIT{5};

using DigOutcome = kinds::DigOutcome;

// "map_act_ajax.php" act=2, vcode, sm as one digit, through the map action.
[[nodiscard]] plugins::movement::kinds::MapActionOutcome send_dig_request(
    const GatheringPorts& ports,
    std::string_view vcode,
    std::uint8_t sm);

// Tags removed, blanks and line breaks folded into one space, ends trimmed.
[[nodiscard]] std::string clean_dig_message(std::string_view message);

// A result reply digs (its first message that is not empty after cleaning,
// and its wait); every other answer is a failure text.
[[nodiscard]] DigOutcome dig_outcome_from_map_action(const plugins::movement::kinds::MapActionOutcome& outcome);

// "NotNeeded", "Complect(\"name\")", "Weapon(\"name\")", "Stuck".
[[nodiscard]] std::string redress_plan_debug(const kinds::RedressPlan& plan);

// After a dig or a failure on the way: out of the inventory by
// `return_link` when one is given, the "auto-dig" frame reload, then the
// plan: a re-dress deferred with its follow-up task, or auto-dig switched off
// for `Stuck`. The outcome comes back unchanged.
DigOutcome finish_auto_dig(
    const GatheringPorts& ports,
    DigOutcome outcome,
    const kinds::RedressPlan& plan,
    const std::optional<std::string>& previous_weapon,
    const std::optional<std::string>& return_link);

// A shovel on (unless one is worn), back to the map, its dig button, and
// `finish_auto_dig`.
[[nodiscard]] DigOutcome auto_dig(const GatheringPorts& ports, const kinds::AutoDigg& action);

// The dig with what is in hand; the "manual-dig" frame reload also after a
// failure.
[[nodiscard]] DigOutcome bare_dig(const GatheringPorts& ports, const kinds::BareDig& action);

// One re-dress: a complect or a weapon back on, and no shovel left in a
// weapon slot. A deferred answer carries `plan`.
[[nodiscard]] kinds::RedressReply run_auto_dig_redress(const GatheringPorts& ports, const kinds::RedressPlan& plan);

// The action: a complect that failed falls back once to the `fallback`
// weapon.
[[nodiscard]] kinds::RedressReply auto_dig_redress(const GatheringPorts& ports, const kinds::AutoDigRedress& action);

// What the re-dress follow-up uses.
struct RedressRetryPorts
{
    // Defers one more re-dress of `plan`; none when it could not be queued.
    std::function<std::optional<rt::OneshotReceiver<kinds::RedressReply>>(const kinds::RedressPlan&)> queue;
    // False once the engine stops.
    std::function<bool(std::chrono::milliseconds)> sleep;
    // The active character's key now.
    std::function<std::optional<std::string>()> active_character;
    std::function<void(std::string_view reason)> abandon;
    // Ends the wait for an answer.
    rt::StopToken stop;
};

// Awaits each re-dress answer: a deferred one is deferred again 5 s later
// while the same character is active, three attempts at most; a final
// failure abandons auto-dig. Runs on its own task.
void run_redress_retries(
    const RedressRetryPorts& ports,
    const std::optional<std::string>& character,
    rt::OneshotReceiver<kinds::RedressReply> first);

// Switches "autoDig" off for `character` (only while it is the active one:
// another character's switch stays as it is), posts the chat line and raises
// the notice.
void abandon_auto_dig(const AbandonPorts& ports, std::string_view reason, const std::optional<std::string>& character);

// The report of what an automatic dig would do with the current gear.
[[nodiscard]] std::string dig_probe(const GatheringPorts& ports);

} // namespace rozuz_ovezoz::plugins::gathering::executor
