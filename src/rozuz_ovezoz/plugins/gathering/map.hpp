#pragma once

// The look-around and the cut on the world map, through the game's alchemy
// ajax script: the tool kept in hand before a look, the look recorded in
// the gathering memory and kept for the cut, the cut's timer, log line,
// stock and chat line.
//
//   auto look = gathering_map::look_around(ports);          // {code_id, pos, resources}
//   auto cut = gathering_map::cut_resource(ports, 266, "");  // {kind, message, harvested, cooldown_sec}
//
// Errors are the Russian texts the front end shows.
//
// Thread: a command task; each call waits for its actions in the queue.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/record.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records/records.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::gathering::map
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

// What the gathering tool's doll check and equip use. The composition root
// builds it from the engine context (`plugins::gathering::init_ports::gathering_tool_ports`);
// tests build it from fakes.
struct ToolPorts
{
    // The tool latch and the gate of an equip under way.
    std::shared_ptr<plugins::gathering::push_state::PushState> push_state;
    rozuz_ovezoz::events::event_sink::SharedEventSink sink;
    // Records an equip the queue never answered; none until the gathering
    // feature is wired.
    std::shared_ptr<plugins::gathering::tool::kinds::GatheringToolPort> gathering_tool;
    // The idle check's; its walk, page state and modifiers (the inventory in
    // reach) also free the character for an equip.
    rozuz_ovezoz::watches::idle::IdlePorts idle;
    // The map cooldown, the tiles' ids and the last map page.
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    std::shared_ptr<rozuz_ovezoz::sequences::SequencesRecord> sequences;
    // The gathering memory: the tiles a look saw, and the look kept for its
    // cut, which holds the timer's equip back.
    std::shared_ptr<plugins::gathering::GatheringRecord> gathering;
    // Where the doll check and the equip go.
    std::shared_ptr<action_queue::ActionSender> actions;
    // Ends the waits for the queue, the gate and the frame.
    rt::StopToken stop;
    // Starts a task: a doll check, the timer's equip.
    std::function<void(std::string name, std::move_only_function<void()> body)> spawn;
};

// What the look and the cut use besides the tool's ports.
struct MapPorts
{
    ToolPorts tool;
    // The stock a cut adds to and the bag's estimated weight.
    std::shared_ptr<plugins::inventory::InventoryRecord> inventory;
    // The holdings count before the first look waits in this queue.
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    // The character's settings: whether results go to the chat view.
    std::shared_ptr<settings::PlayerSettings> player;
    // A cut's line in the chat view.
    std::shared_ptr<plugins::chat::ChatHooks> chat_hooks;
    // The notice of junk found.
    rozuz_ovezoz::notices::notifications::NoticePorts notices;
    // The kind and time of the last cut, which the item spends read.
    std::shared_ptr<upkeep::records::LastCutSlot> last_cut;
};

// The wait before a look for the frame reload that engine-made pages cause:
// with no load under way it gives up after `FRAME_RELOAD_QUIET`, with one
// after `FRAME_RELOAD_LIMIT`.
inline constexpr std::chrono::seconds FRAME_RELOAD_QUIET{2};
inline constexpr std::chrono::seconds FRAME_RELOAD_LIMIT{20};

enum class FrameReloadVerdict
{
    Wait,
    Arrived,
    NoneArrived,
    StillInFlight,
};

[[nodiscard]] FrameReloadVerdict frame_reload_verdict(
    std::chrono::nanoseconds elapsed,
    bool epoch_changed,
    std::uint64_t loads_in_flight);

// The tile id of game coordinates: the map's own id, else "<x>_<y>".
[[nodiscard]] std::string tile_id_at(
    const plugins::movement::MovementRecord& movement,
    std::uint16_t x,
    std::uint16_t y);

// Waits for an equip under way, checks the doll when the absence latch was
// emptied since, and puts on an owed tool once its retry time came unless
// the map cooldown, a walk, a page without the inventory or an action
// sequence is in the way; never fails. True when an equip went through the
// queue.
bool ensure_gathering_tool(const ToolPorts& ports);

// Starts a doll check of `profession` on a task of its own when the latch
// admits one.
void start_tool_check(const ToolPorts& ports, plugins::gathering::push_state::Profession profession);

// The timer tick's equip: when the owed tool's retry time has come, the
// character is idle on the map page with the inventory, nothing holds it
// (cooldown, sequence, a look kept for its cut) and no equip is under way,
// the equip starts in a task of its own. Returns at once.
void start_due_tool_equip(const ToolPorts& ports, std::uint64_t now);

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> look_around(const MapPorts& ports);

[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cut_resource(
    const MapPorts& ports,
    std::uint32_t res_id,
    std::string_view code);

} // namespace rozuz_ovezoz::plugins::gathering::map
