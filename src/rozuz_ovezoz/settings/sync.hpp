#pragma once

// The settings push: the effective settings of the active character turned,
// step by step, into the configuration each driver works from, sent past its
// gate (so a driver hears only of changes) to its channel or state slot. It
// never writes settings and never fails; a closed channel is logged and the
// later steps run on.
//
// Thread: any caller; it holds no lock across steps and none across a send,
// so the caller must hold none of the settings or gate locks.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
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
using Sender = Shared<const events::event_sender::EventSender<T>>;
// The drivers that take their configuration as JSON ({"Config": ...}).
using ConfigSender = Sender<nlohmann::json>;

// Sends `message` to a driver; a closed channel is logged, never thrown.
template <class T>
void send(const events::event_sender::EventSender<T>& to, T message)
{
    events::event_sender::send_event(to, SEND_LABEL, std::move(message));
}

// {"Config": config}, the form the JSON-configured drivers read.
[[nodiscard]] nlohmann::json config_message(nlohmann::json config);

// One step: reads its sections of the effective settings and tells its
// driver what changed. Each feature provides its own; the composition root
// lists them in the order they run.
using PushHook = std::function<void(const ruzad_ived::settings::SectionMap& plugins)>;

// What the push reaches: both settings records, to read the effective
// settings of the active character, and the steps.
struct SyncPorts
{
    Shared<GlobalSettings> settings_data;
    Shared<PlayerSettings> player_settings;
    std::vector<PushHook> hooks;
};

// Runs the steps in order.
void sync_drivers(const SyncPorts& ports);

} // namespace rozuz_ovezoz::settings::sync
