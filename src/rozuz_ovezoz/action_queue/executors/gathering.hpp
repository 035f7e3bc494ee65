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
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "ruzad_ived/page/map_page.hpp"

namespace rozuz_ovezoz::action_queue::executors::gathering
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::gathering";
inline constexpr std::string_view GEAR_LABEL = "fishing-gear";
inline constexpr std::string_view NO_RETURN_LINK_TEXT = "нет ссылки возврата на карту после снаряжения";
inline constexpr std::string_view NOT_MAP_PREFIX = "return-to-map response was not a Map page: ";

// Follows the return link (three GETs at most, 400 ms apart) and takes in
// the world map it lands on: the tile, the inventory flag, the position.
// A landing that is no map changes nothing.
[[nodiscard]] std::expected<ruzad_ived::page::MapPage, std::string> excursion_return_to_map(
    engine::context::EngineContext& context,
    std::string_view label,
    std::string_view link);

// Back to the map after the gear was put on; the outcome unchanged, or why
// the way back failed. Without a link nothing is sent.
[[nodiscard]] std::expected<session::EquipOutcome, std::string> finish_gear_excursion(
    engine::context::EngineContext& context,
    const std::optional<std::string>& link,
    session::EquipOutcome outcome);

inline constexpr std::string_view ROD_UNCONFIRMED_TEXT = "игра не приняла удочку при надевании";
inline constexpr std::string_view GEAR_UNSTABLE_TEXT = "снаряжение не удалось стабилизировать";
inline constexpr std::string_view GEAR_OPEN_FAILED_TEXT = "не удалось открыть инвентарь";

// The fishing gear excursion: the first carried rod of the list outside the
// skipped copies, and with `with_net` the landing net beside it, one
// inventory action a pass; back to the map when the gear is in hand.
[[nodiscard]] FishGearReply fish_ensure_gear(engine::context::EngineContext& context, const FishEnsureGear& action);

// "«name» uid=… прочность=…" of each weapon slot of the kept inventory page,
// logged at debug level; nothing is read while that level is off.
void log_worn_weapon_slots(engine::context::EngineContext& context, std::string_view label);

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

using DigOutcome = action_queue::DigOutcome;

// "map_act_ajax.php" act=2, vcode, sm as one digit, through the map action.
[[nodiscard]] MapActionOutcome send_dig_request(
    engine::context::EngineContext& context,
    std::string_view vcode,
    std::uint8_t sm);

// Tags removed, blanks and line breaks folded into one space, ends trimmed.
[[nodiscard]] std::string clean_dig_message(std::string_view message);

// A result reply digs (its first message that is not empty after cleaning,
// and its wait); every other answer is a failure text.
[[nodiscard]] DigOutcome dig_outcome_from_map_action(const MapActionOutcome& outcome);

// "NotNeeded", "Complect(\"name\")", "Weapon(\"name\")", "Stuck".
[[nodiscard]] std::string redress_plan_debug(const RedressPlan& plan);

// After a dig or a failure on the way: out of the inventory by
// `return_link` when one is given, the "auto-dig" frame reload, then the
// plan: a re-dress deferred with its follow-up task, or auto-dig switched off
// for `Stuck`. The outcome comes back unchanged.
DigOutcome finish_auto_dig(
    engine::context::EngineContext& context,
    DigOutcome outcome,
    const RedressPlan& plan,
    const std::optional<std::string>& previous_weapon,
    const std::optional<std::string>& return_link);

// A shovel on (unless one is worn), back to the map, its dig button, and
// `finish_auto_dig`.
[[nodiscard]] DigOutcome auto_dig(engine::context::EngineContext& context, const AutoDigg& action);

// The dig with what is in hand; the "manual-dig" frame reload also after a
// failure.
[[nodiscard]] DigOutcome bare_dig(engine::context::EngineContext& context, const BareDig& action);

// One re-dress: a complect or a weapon back on, and no shovel left in a
// weapon slot. A deferred answer carries `plan`.
[[nodiscard]] RedressReply run_auto_dig_redress(engine::context::EngineContext& context, const RedressPlan& plan);

// The action: a complect that failed falls back once to the `fallback`
// weapon.
[[nodiscard]] RedressReply auto_dig_redress(engine::context::EngineContext& context, const AutoDigRedress& action);

// What the re-dress follow-up uses.
struct RedressRetryPorts
{
    // Defers one more re-dress of `plan`; none when it could not be queued.
    std::function<std::optional<rt::OneshotReceiver<RedressReply>>(const RedressPlan&)> queue;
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
    rt::OneshotReceiver<RedressReply> first);

// Switches "autoDig" off for `character` (only while it is the active one:
// another character's switch stays as it is), posts the chat line and raises
// the notice.
void abandon_auto_dig(
    engine::context::EngineContext& context,
    std::string_view reason,
    const std::optional<std::string>& character);

// The report of what an automatic dig would do with the current gear.
[[nodiscard]] std::string dig_probe(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::action_queue::executors::gathering
