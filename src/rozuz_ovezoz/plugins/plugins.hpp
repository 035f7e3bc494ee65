#pragma once

// Plugin wiring: brings the engine to life once it is built. Starts the six
// service tasks, then runs every plugin's init once, in the order of the
// settings section table; each init registers its page callbacks, takes its
// channel receivers (each exactly once) and spawns its driver tasks. Called
// once, on the main thread, before the first game page can load.

#include <array>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"

namespace rozuz_ovezoz::plugins
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins";

using Init = void (*)(engine::context::EngineContext& context);

struct PluginSpec
{
    std::string_view name; // the name of its settings section
    Init init;
};

// The inits of the plugins.
void movement_init(engine::context::EngineContext& context);
// The mine page callback and the mine's left-page callback, then the mine
// driver task; `movement_init` runs the two parts at their own points.
void register_mine_page_callbacks(engine::context::EngineContext& context);
// Stops the program with `taken` when the mine receiver was taken before.
void spawn_mine_driver(engine::context::EngineContext& context, std::string_view taken);
void start_mine_driver(engine::context::EngineContext& context);
void battle_init(engine::context::EngineContext& context);
void battle_log_init(engine::context::EngineContext& context);
void hunt_init(engine::context::EngineContext& context);
void fishing_init(engine::context::EngineContext& context);
void loadout_init(engine::context::EngineContext& context);
void chat_init(engine::context::EngineContext& context);
void location_monitor_init(engine::context::EngineContext& context);
void reminders_init(engine::context::EngineContext& context);
void init_doctor(engine::context::EngineContext& context);
void gathering_init(engine::context::EngineContext& context);
// The gathering tool latch the tool equip reports to; made with the engine.
[[nodiscard]] std::shared_ptr<plugins::gathering::tool::kinds::GatheringToolPort> make_gathering_tool_latch(
    const engine::context::EngineContext& context);
void init_bliss(engine::context::EngineContext& context);
void init_auto_invis(engine::context::EngineContext& context);
void inventory_init(engine::context::EngineContext& context);
void player_info_init(engine::context::EngineContext& context);
void notifications_init(engine::context::EngineContext& context);
void telegram_init(engine::context::EngineContext& context);
void init_global_chat(engine::context::EngineContext& context);
void clan_treasury_init(engine::context::EngineContext& context);
void init_craft(engine::context::EngineContext& context);
// The craft plugin's page callbacks (workshop and dwarf shop), without the driver.
void register_craft_page_callbacks(engine::context::EngineContext& context);
// Takes the "craft event" receiver (once) and spawns the craft driver.
void start_craft_driver(engine::context::EngineContext& context);
void init_timers_plugin(engine::context::EngineContext& context);
void dnv_market_init(engine::context::EngineContext& context);
void slot_machine_init(engine::context::EngineContext& context);
void city_hall_init(engine::context::EngineContext& context);

// Declared in this order; they run in the section table's order.
inline constexpr std::array<PluginSpec, 24> PLUGIN_REGISTRY = {{
    {"movement", movement_init},
    {"battle", battle_init},
    {"battle_log", battle_log_init},
    {"hunt", hunt_init},
    {"fishing", fishing_init},
    {"loadout", loadout_init},
    {"chat", chat_init},
    {"location_monitor", location_monitor_init},
    {"reminders", reminders_init},
    {"doctor", init_doctor},
    {"gathering", gathering_init},
    {"bliss", init_bliss},
    {"auto_invis", init_auto_invis},
    {"inventory", inventory_init},
    {"player_info", player_info_init},
    {"notifications", notifications_init},
    {"telegram", telegram_init},
    {"global_chat", init_global_chat},
    {"clan_treasury", clan_treasury_init},
    {"craft", init_craft},
    {"timers", init_timers_plugin},
    {"dnv_market", dnv_market_init},
    {"slot_machine", slot_machine_init},
    {"city_hall", city_hall_init},
}};

// The names of the service tasks, in the order they are spawned.
inline constexpr std::array<std::string_view, 6> SERVICE_TASKS = {
    "action-dispatch",
    "frame-watchdog",
    "start-probe",
    "clock-reanchor",
    "sleep-watch",
    "storm-guard",
};

// Spawns the services through the context's runtime, then runs the inits.
void wire_plugins(engine::context::EngineContext& context, action_queue::ActionReceiver actions);

} // namespace rozuz_ovezoz::plugins
