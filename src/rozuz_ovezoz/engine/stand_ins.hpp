#pragma once

// The least of the subsystems that construction calls before they are built:
// each answers what construction needs and does nothing more. The subsystem's
// own work replaces each one here, under the same name.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/excursion.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "runtime/channel.hpp"
#include "ruzad_ived/page/self_info.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::engine::stand_ins
{

// The gathering data of the data folder; empty until the gathering files are read.
[[nodiscard]] records::GatheringData load_gathering_files(const std::filesystem::path& data);

// Begins the gathering tool check for a profession ("lumberjack",
// "herbalist"); the check is not built yet.
void begin_gather_tool_check(context::EngineContext& context, std::string_view profession);

// Brings the session back from an excursion (the way back read from
// `return_page`, none when the session is already settled); the settle is not
// built yet, so nothing is fetched.
void run_settle(
    const std::optional<std::string>& return_page,
    std::string_view label,
    context::EngineContext& context,
    action_queue::excursion::SettleMode mode);

// The heal watch's look at the traumas among the active effects; no heal
// watch is built yet.
void heal_watch_self_info(
    context::EngineContext& context,
    const std::vector<ruzad_ived::page::self_info::ActiveEffect>& effects,
    std::string_view source);

// The restore-elixir watch's look at the vitals under `config`; the watch
// is not built yet.
void elixir_watch_observe(
    context::EngineContext& context,
    const settings::push_state::RestoreElixirConfig& config,
    const ruzad_ived::page::vitals::PageVitals& vitals,
    std::string_view label);

// Serves sequence commands until the channel closes.
void run_sequences(context::EngineContext context, rt::Receiver<records::DriverMessage> commands);

} // namespace rozuz_ovezoz::engine::stand_ins
