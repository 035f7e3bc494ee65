/*
 * Takes a snapshot of the effective settings and emits it as one event, both under the publish
 * lock.
 */
#include "rozuz_ovezoz/settings/publish.hpp"

#include <utility>

namespace rozuz_ovezoz::settings::publish
{

void to_json(nlohmann::json& out, const SettingsUpdatedPayload& payload)
{
    out = nlohmann::json::object();
    out["version"] = payload.version;
    out["plugins"] = payload.plugins;
}

void publish_settings(
    PublishLock& lock,
    events::event_sink::EventSink& sink,
    GlobalSettings& global,
    PlayerSettings& player)
{
    // Held until the function returns; released earlier, two callers could emit in the reverse
    // order of their snapshots.
    auto held = locks::lock_named(lock, PUBLISH_SLOT);
    auto effective = effective_plugin_settings(global, player);
    // The snapshot is local, so its sections are moved out.
    events::event_sink::emit_event_owned(
        sink,
        SETTINGS_UPDATED_EVENT,
        SettingsUpdatedPayload{.version = effective.version, .plugins = std::move(effective.plugins)});
}

} // namespace rozuz_ovezoz::settings::publish
