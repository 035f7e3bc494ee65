#pragma once

// The least of the subsystems that construction calls before they are built:
// each answers what construction needs and does nothing more. The subsystem's
// own work replaces each one here, under the same name.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "rozuz_ovezoz/engine/context.hpp"
#include "runtime/channel.hpp"

namespace rozuz_ovezoz::engine::stand_ins
{

// The gathering data of the data folder; empty until the gathering files are read.
[[nodiscard]] records::GatheringData load_gathering_files(const std::filesystem::path& data);

// The sweep of custom sounds no cue names; nothing to sweep yet.
void sweep_custom_sounds(const std::filesystem::path& data, const std::filesystem::path& config);

// Pushes every settings section to the drivers; only the movement map and
// island mode take a push yet.
void sync_drivers(context::EngineContext& context);

// Watches the game frame for staleness; nothing to watch yet.
void frame_watchdog(context::EngineContext context, std::chrono::nanoseconds idle_threshold);

// Serves sequence commands until the channel closes.
void run_sequences(context::EngineContext context, rt::Receiver<records::DriverMessage> commands);

} // namespace rozuz_ovezoz::engine::stand_ins
