#pragma once

// "settings:updated": the settings in force for the active character, sent
// whole to the front end after every change of either document.
//
// Thread: any, after the change's save has released every settings lock.
// The lock "settings.publish" is held from the snapshot to the emit, so the
// last event always carries the newest settings; the store locks are taken
// one after the other inside it.

#include <cstdint>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::settings::publish
{

inline constexpr std::string_view SETTINGS_UPDATED_EVENT = "settings:updated";
inline constexpr std::string_view PUBLISH_SLOT = "settings.publish";

// One per engine, beside the two stores.
using PublishLock = locks::Mutex<std::monostate>;

// {"plugins": the effective sections, "version": the global document's version}
struct SettingsUpdatedPayload
{
    std::uint32_t version = 2;
    SectionMap plugins;
};

void to_json(nlohmann::json& out, const SettingsUpdatedPayload& payload);

void publish_settings(
    PublishLock& lock,
    events::event_sink::EventSink& sink,
    GlobalSettings& global,
    PlayerSettings& player);

} // namespace rozuz_ovezoz::settings::publish
