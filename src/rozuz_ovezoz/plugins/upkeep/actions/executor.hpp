#pragma once

// The two elixir checks the character upkeep stages after a fight: the
// restore elixir against low hit points or mana, the heal elixir against
// traumas. Each runs its check and drink as an executor, then applies the
// outcome to its watch (the out-of-stock latch, a re-stage, notices, the
// follow-up actions) before the reply is sent.
//
// Thread: the dispatcher's task; the re-stage and the complect log run on
// tasks of their own. The pure rules any.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/upkeep/elixir_watch.hpp"
#include "rozuz_ovezoz/plugins/upkeep/heal_watch.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

namespace rozuz_ovezoz::plugins::upkeep::executor
{

inline constexpr std::uint8_t RESTORE_ATTEMPTS = 3;
inline constexpr std::chrono::seconds RESTAGE_WAIT{5};

using ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig;
using settings::push_state::RestoreElixirConfig;

// What the checks touch: the drink with its excursion, the restore watch,
// and the heal watch with its settings, notices and the queue the follow-up
// actions go to.
struct ElixirPorts
{
    plugins::inventory::executor_items::ConsumablePorts items;
    elixir_watch::WatchPorts watch;
    heal_watch::HealPorts heal;
};

// What the refused restore's re-stage holds on its own task: copies of
// shared handles only, so it may outlive the action that spawned it.
struct RestagePorts
{
    elixir_watch::WatchPorts watch;
    // The active character, compared before and after the wait.
    std::shared_ptr<settings::PlayerSettings> player;
};

// The checks' pure rules belong to the watches that stage them.
using elixir_watch::log_staged_restore_outcome;
using elixir_watch::restore_needed;
using elixir_watch::restore_outcome_name;
using elixir_watch::vitals_percent;
using elixir_watch::vitals_unreadable;
using heal_watch::curable_traumas;
using heal_watch::heal_due;

[[nodiscard]] action_queue::executors::items_kinds::RestoreElixirOutcome restore_elixir_check(
    const ElixirPorts& ports,
    const RestoreElixirConfig& config);

[[nodiscard]] action_queue::executors::items_kinds::HealElixirOutcome heal_elixir_check(
    const ElixirPorts& ports,
    const HealElixirConfig& config);

// The restore-elixir watch's take of an outcome: latch, attempts, re-stage.
void after_restore_check(
    const ElixirPorts& ports,
    const RestoreElixirConfig& config,
    const action_queue::executors::items_kinds::RestoreElixirOutcome& outcome);

// The heal watch's take: staged mark, last drink, chat line, latch, the
// vitals refresh and the post-drink complect.
void after_heal_check(
    const ElixirPorts& ports,
    const HealElixirConfig& config,
    const action_queue::executors::items_kinds::HealElixirOutcome& outcome);

// Puts a new restore check on the queue and awaits its reply on a task of
// its own, never blocking the caller; `reason` goes to the log.
void stage_restore_elixir_check(const ElixirPorts& ports, const RestoreElixirConfig& config, std::string_view reason);

// Sets the heal latch; the action that sets it sends the notice and the chat line.
void heal_latch_off(const ElixirPorts& ports);

// A counted use by a timer or a set of a latched item (either elixir, a
// bliss potion) lifts its watch's out-of-stock latch.
void lift_out_of_stock_latches(
    settings::push_state::PushState& push,
    const ruzad_ived::plugins::inventory::page::consumables::ConsumableDef& entry);

// The waits `restage_refused_restore` and `log_post_drink_complect` run on.
struct RestageInputs
{
    RestoreElixirConfig config{};
    std::optional<std::string> character{};
    std::optional<rt::Instant> staged_at{};
    std::uint32_t attempt = 0;
    std::chrono::milliseconds wait = RESTAGE_WAIT;
};

// After the wait: nothing when the character changed or a newer check was
// staged; else stamps `elixir_watch.staged_at` and stages once more.
void restage_refused_restore(RestagePorts ports, RestageInputs inputs);

// "Equipped", "NotFound", "Blocked { reason: \"…\" }", "Failed { reason: \"…\" }".
[[nodiscard]] std::string complect_outcome_debug(const plugins::inventory::kinds_complects::ComplectOutcome& outcome);

// Waits for the complect's reply and logs it; a dropped reply logs nothing.
void log_post_drink_complect(
    std::string name,
    rt::OneshotReceiver<plugins::inventory::kinds_complects::ComplectOutcome> reply,
    rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::upkeep::executor
