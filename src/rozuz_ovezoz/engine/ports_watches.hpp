#pragma once

// The ports of the engine's own watches and schedulers (the frame watchdog,
// the tiredness refresh, the upstream probe, the
// elixir and heal watches…), built from the engine
// context. Part of the composition root.
//
// Thread: any; the ports hold copies of the handles they need.

#include <functional>
#include <string>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/watch_resets.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "rozuz_ovezoz/watches/frame_watchdog.hpp"

namespace rozuz_ovezoz::engine
{

// Starts a task on the context's runtime.
using TaskSpawner = std::function<void(std::string, std::move_only_function<void()>)>;
[[nodiscard]] TaskSpawner task_spawner(const context::EngineContext& context);

// The watchdog over the running engine: the keep-alive setting, the last
// activity stamp, the drivers' states, the main page probe through the local
// proxy, the frame reload, the session swap and the stop.
[[nodiscard]] watches::frame_watchdog::WatchdogPorts frame_watchdog_ports(const context::EngineContext& context);

// The restore-elixir watch's: the settings push's fields, the action queue,
// the runtime's tasks and its stop.
[[nodiscard]] plugins::upkeep::elixir_watch::WatchPorts elixir_watch_ports(const context::EngineContext& context);

// The tiredness refresh's: the action queue and the runtime's stop.
[[nodiscard]] stores::tiredness::TirednessPorts tiredness_ports(const context::EngineContext& context);

// The heal watch's: its ledger, the settings and the push's latches, the
// doctor, the action queue, the runtime's tasks and stop, the notices and the
// chat hooks.
[[nodiscard]] plugins::upkeep::heal_watch::HealPorts heal_watch_ports(const context::EngineContext& context);

// What a character switch clears: the chat lines, the push's latches, the
// heal ledger, the last cut, the auto-invis channel and the sink.
[[nodiscard]] plugins::upkeep::watch_resets::ResetPorts watch_reset_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine

// The context forms of the watches, for the callers that still hold a
// context; each builds the ports above.
namespace rozuz_ovezoz::plugins::upkeep::elixir_watch
{
void elixir_watch_observe(
    const engine::context::EngineContext& context,
    const RestoreElixirConfig& config,
    const std::optional<PageVitals>& vitals,
    std::string_view reason);
void stage_restore_check(
    const engine::context::EngineContext& context,
    const RestoreElixirConfig& config,
    std::string_view reason);
void note_vitals_max(const engine::context::EngineContext& context, const PageVitals& vitals);
} // namespace rozuz_ovezoz::plugins::upkeep::elixir_watch

namespace rozuz_ovezoz::plugins::upkeep::heal_watch
{
[[nodiscard]] bool notify_in_chat(const engine::context::EngineContext& context);
[[nodiscard]] std::optional<std::string> active_character(const engine::context::EngineContext& context);
void heal_watch_observe(
    const engine::context::EngineContext& context,
    std::span<const PlayerEffect> effects,
    std::string_view label);
void run_heal_elixir_check(
    const engine::context::EngineContext& context,
    rt::OneshotReceiver<action_queue::executors::items_kinds::HealElixirOutcome> reply,
    std::string_view label,
    std::uint8_t attempt,
    std::chrono::milliseconds wait = REFUSED_WAIT);
void latch_heal_out_of_stock(const engine::context::EngineContext& context);
} // namespace rozuz_ovezoz::plugins::upkeep::heal_watch

namespace rozuz_ovezoz::plugins::upkeep::watch_resets
{
void reset_watches_on_character_switch(const engine::context::EngineContext& context);
void lift_latches_on_inventory_opened(const engine::context::EngineContext& context);
} // namespace rozuz_ovezoz::plugins::upkeep::watch_resets
