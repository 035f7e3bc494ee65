#pragma once

// The look-around and the cut on the world map, through the game's alchemy
// ajax script: the tool kept in hand before a look, the look recorded in
// the gathering memory and kept for the cut, the cut's timer, log line,
// stock and chat line.
//
//   auto look = gathering_map::look_around(context);          // {code_id, pos, resources}
//   auto cut = gathering_map::cut_resource(context, 266, "");  // {kind, message, harvested, cooldown_sec}
//
// Errors are the Russian texts the front end shows.
//
// Thread: a command task; each call waits for its actions in the queue.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"

namespace rozuz_ovezoz::gathering_map
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::gathering";
inline constexpr std::string_view ALCHEMY_SCRIPT = "alchemy_ajax.php";
inline constexpr std::string_view MAP_ACTION_LABEL = "map-action";
inline constexpr std::string_view EQUIP_LABEL = "gathering tool: equip";

inline constexpr std::string_view NO_LOOK_BUTTON_TEXT = "На этой клетке нет кнопки «Оглядеться».";
inline constexpr std::string_view NO_LOOK_TEXT = "Сначала оглядитесь.";
inline constexpr std::string_view NO_POSITION_TEXT = "Нет координат для сбора.";
inline constexpr std::string_view UNKNOWN_RESOURCE_TEXT = "Этот ресурс недоступен.";
inline constexpr std::string_view NOT_CUTTABLE_TEXT = "Этот ресурс сейчас нельзя добыть.";
inline constexpr std::string_view NOTHING_FOUND_TEXT = "Ничего не найдено.";
inline constexpr std::string_view QUEUE_SILENT_TEXT = "очередь действий не ответила";
// Regrowth of a plant the catalog does not know.
inline constexpr std::uint32_t UNKNOWN_REGROWTH_SECS = 1800;

// The tile id of game coordinates: the map's own id, else "<x>_<y>".
[[nodiscard]] std::string tile_id_at(const engine::context::EngineContext& context, std::uint16_t x, std::uint16_t y);

// Waits for an equip under way, checks the doll when the absence latch was
// emptied since, and puts on an owed tool once its retry time came unless
// the map cooldown, a walk, a page without the inventory or an action
// sequence is in the way; never fails. True when an equip went through the
// queue.
bool ensure_gathering_tool(engine::context::EngineContext& context);

// Starts a doll check of `profession` on a task of its own when the latch
// admits one.
void start_tool_check(engine::context::EngineContext& context, settings::push_state::Profession profession);

// The timer tick's equip: when the owed tool's retry time has come, the
// character is idle on the map page with the inventory, nothing holds it
// (cooldown, sequence, a look kept for its cut) and no equip is under way,
// the equip starts in a task of its own. Returns at once.
void start_due_tool_equip(engine::context::EngineContext& context, std::uint64_t now);

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> look_around(engine::context::EngineContext& context);

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cut_resource(
    engine::context::EngineContext& context,
    std::uint32_t res_id,
    std::string_view code);

} // namespace rozuz_ovezoz::gathering_map
