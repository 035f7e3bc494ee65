#pragma once

// The end of a gear excursion: the way back from the inventory to the world
// map by the page's return link, the last step of the fishing gear excursion,
// and a debug line of what the weapon slots hold.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <expected>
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

inline constexpr std::string_view DIG_SCRIPT = "map_act_ajax.php";

using DigOutcome = ruzad_ived::plugins::movement::driver::state::DigOutcome;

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

} // namespace rozuz_ovezoz::action_queue::executors::gathering
