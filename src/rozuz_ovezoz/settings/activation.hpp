#pragma once

// Character activation: the character of the session's "VazidOdez" cookie
// becomes the active one. Its "players/<key>/settings.json" is read (a new
// character's is seeded from "players/_template/settings.json"), brought
// forward to the current layout, filled with the per-character defaults and
// written when it changed; then the character's other stores are loaded and
// the settings are pushed to the drivers and published.
//
// Activation never fails: a file that cannot be read is logged and reported
// once, and the character works from memory without that file being written
// over. The same holds for a file that held no document: the settings reader
// has kept a copy aside, and the original stays as it is too.
//
// Lock order: "player_settings.save_lock", then "player_settings.inner"
// (held only to compare and to replace the active record, never during file
// work). The caller holds no settings lock.
//
// Thread: any task or the main thread; blocks for the file work.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/settings/startup_settings.hpp"
#include "ruzad_ived/migrations/player_migrations.hpp"

namespace rozuz_ovezoz::settings::activation
{

inline constexpr std::string_view NO_KEY_WARNING = "activate_player: no VazidOdez cookie; falling back to global-only";

using startup_settings::check_settings_storage;
using startup_settings::CheckedSettings;

// No active character afterwards; nothing is written.
void clear_active_player(PlayerSettings& player);

// What a push and publish reaches: the push to the drivers, the lock that
// orders the engine's "settings:updated" (none: a lock of the call's own),
// the sink and both settings records.
struct PublishPorts
{
    std::function<void()> sync_drivers;
    std::shared_ptr<publish::PublishLock> publish_lock;
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<GlobalSettings> global;
    std::shared_ptr<PlayerSettings> player;
};

// The settings in force pushed to the drivers, then "settings:updated".
void push_and_publish(const PublishPorts& ports);

// What an activation reaches besides the publish: the key of the session's
// character (from its cookie; none without one), the data folder the
// character's stores lie under, the watches a switch of character resets, and
// the loading of the character's stores (its mine marks moved into the mine
// tiles store first, then the gathering and craft stores).
struct ActivationPorts
{
    PublishPorts publish;
    std::function<std::optional<rozuz_ovezoz::records::character_key::CharacterKey>()> current_key;
    std::shared_ptr<const std::filesystem::path> data_folder;
    std::function<void()> reset_watches;
    std::function<void()> load_stores;
    // A client line in the game chat.
    std::function<void(std::string_view)> client_line;
};

void activate_player(const ActivationPorts& ports);

// Logs what became of retired island point timers and tells the player in
// the chat through `client_line`; nothing without an outcome.
void retire_island_point_timers(
    const std::function<void(std::string_view)>& client_line,
    std::optional<ruzad_ived::migrations::player_migrations::IslandTimerRetirement> outcome);

} // namespace rozuz_ovezoz::settings::activation
