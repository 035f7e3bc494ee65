#pragma once

// The settings push: the effective settings of the active character turned,
// step by step, into the configuration each driver works from, sent past its
// gate (so a driver hears only of changes) to its channel or state slot. It
// never writes settings and never fails; a closed channel is logged and the
// later steps run on.
//
// Thread: any caller; it holds no lock across steps and none across a send,
// so the caller must hold none of the settings or gate locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/battle_log/battle_log.hpp"
#include "rozuz_ovezoz/settings/config_gates.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/battle/battle.hpp"
#include "ruzad_ived/plugins/mines/driver.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::settings::sync
{

inline constexpr std::string_view SEND_LABEL = "sync_drivers";
inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::settings";

// The reading rules every step shares.
namespace rules
{

// The named section, or an empty object when it is absent or no object.
[[nodiscard]] const nlohmann::json& section(const ruzad_ived::settings::SectionMap& plugins, std::string_view name);
// The nested object under `key`, or an empty object.
[[nodiscard]] const nlohmann::json& object_at(const nlohmann::json& object, std::string_view key);
// The key's value when it is a JSON boolean, else `fallback`.
[[nodiscard]] bool switch_at(const nlohmann::json& object, std::string_view key, bool fallback);
// A finite, non-negative number truncated toward zero; none otherwise.
[[nodiscard]] std::optional<double> number_at(const nlohmann::json& object, std::string_view key);

} // namespace rules

template <class T>
using Shared = std::shared_ptr<T>;
// A driver's sending end; it keeps the record that holds it alive.
template <class T>
using Sender = Shared<const event_sender::EventSender<T>>;
// The drivers that take their configuration as JSON ({"Config": ...}).
using ConfigSender = Sender<nlohmann::json>;

// What the push reaches: both settings records, the gates, the drivers'
// sending ends, and what it tells of a change: the watches' latches lifted,
// the visible tool's change reported and its doll check started, the
// movement's map and island pushes, the notifier's sounds stopped, the global
// chat's switches.
struct SyncPorts
{
    Shared<GlobalSettings> settings_data;
    Shared<PlayerSettings> player_settings;
    Shared<config_gates::ConfigGates> config_gates;
    Shared<push_state::PushState> push_state;
    Sender<ruzad_ived::plugins::battle::BattleEvent> battle;
    Sender<plugins::battle_log::BattleLogMsg> battle_log;
    ConfigSender hunt;
    ConfigSender fishing;
    Sender<ruzad_ived::plugins::mines::driver::MineEvent> mine;
    Sender<ruzad_ived::plugins::movement::driver::state::MovementEvent> movement_events;
    ConfigSender doctor;
    // One-byte kinds; none without a bliss driver.
    Sender<std::uint8_t> bliss;
    ConfigSender timers;
    ConfigSender dnv_market;
    ConfigSender loadout;
    ConfigSender location_monitor;
    ConfigSender auto_invis;
    ConfigSender reminders;
    ConfigSender city_hall;
    std::function<void(std::string_view reason)> lift_restore_latch;
    std::function<void(std::string_view reason)> lift_heal_latch;
    std::function<void(const push_state::VisibleToolState& before, const push_state::VisibleToolState& after)>
        tool_changed;
    std::function<void(push_state::Profession profession)> start_tool_check;
    std::function<void()> sync_movement_map;
    std::function<void()> push_island_config;
    std::function<void()> stop_sounds;
    // Sends the chat driver its fast roster switch and pace; false when the
    // driver's channel refused it.
    std::function<bool(bool enabled, std::uint64_t interval_ms)> chat_fast_roster;
    // The global chat's two switches, sent when they changed.
    std::function<void(bool enabled, bool trade)> global_chat_settings;
};

// Runs the 25 steps in order.
void sync_drivers(const SyncPorts& ports);

} // namespace rozuz_ovezoz::settings::sync
