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
#include "rozuz_ovezoz/action_queue/executors/items.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "runtime/channel.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/self_info.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace rozuz_ovezoz::engine::stand_ins
{

// The city room re-seeded from a quarter page; the city walk is not built yet.
void reseed_city_room(context::EngineContext& context, std::string_view body);

// Keeps the excursion page for the front end's replay reload; the same as
// `executors::player::keep_main_for_replay`, which its callers move to.
void store_page_for_replay(
    context::EngineContext& context,
    std::string_view body,
    const ruzad_ived::page::PageKind& session_page);

// The hunting feature's look at a carve answer; the hunt journal is not
// built yet.
void observe_hunt_page(context::EngineContext& context, std::string_view body);

// Counts a used consumable in the statistics store of the activity (the
// mine or fishing statistics, the hunt journal, a gathering profession's
// spent record); the statistics stores are not built yet.
void charge_consumable_spend(
    context::EngineContext& context,
    action_queue::executors::items::SpendActivity activity,
    std::string_view item_name);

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

} // namespace rozuz_ovezoz::engine::stand_ins
