#pragma once

// The timers scheduler: owns the active character's timers, decides every
// few seconds which are due on the game server's clock, starts their runs
// and records what each run reports. Game actions go through the deferred
// queue, so they wait until the character is free.
//
// Thread: the scheduler is one task and owns all of its state; run tasks
// report back on its report channel.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/timers/run_now.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/plugins/timers/timers.hpp"

namespace rozuz_ovezoz::plugins::timers
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::timers";

using ConsumableSet = ruzad_ived::plugins::consumable_sets::settings::consumable_sets::ConsumableSet;
using ruzad_ived::plugins::timers::Timer;
using ruzad_ived::plugins::timers::TimerAction;
using ruzad_ived::plugins::timers::TimerRunReport;
using ruzad_ived::plugins::timers::TimerRunRequest;
using ruzad_ived::plugins::timers::TimerRunResult;
using ReportSender = rt::Sender<TimerRunReport>;

// What the scheduler uses; the plugin's init builds it from the engine,
// tests from fakes.
struct SchedulerPorts
{
    std::function<std::uint64_t()> now_ms;
    // The server's second of the day; may fetch a page.
    std::function<std::expected<std::uint32_t, std::string>()> server_second_of_day;
    // The anchored reading only, never a fetch.
    std::function<std::optional<std::uint32_t>()> anchored_second_of_day;
    std::function<bool()> sequence_running;
    // The active character's id, none without one.
    std::function<std::optional<std::string>()> active_character;
    // Whether a castle, treasury or staff run must wait; gets the debug label.
    std::function<bool(std::string_view)> trip_blocked;
    // The refusal of a run by hand that the engine's state decides, if any.
    std::function<std::optional<std::string>(const TimerAction&)> run_now_refusal;
    std::function<std::string(const TimerAction&, const std::vector<ConsumableSet>&)> label;
    // Starts the run; true when its report comes later (the run is in flight).
    std::function<bool(const TimerAction&, const std::vector<ConsumableSet>&, TimerRunRequest, ReportSender)>
        run_action;
    std::function<void(const std::vector<Timer>&)> persist;
    std::function<void(std::string text, bool alert)> chat_line;
    std::function<void(ruzad_ived::plugins::notifications::UserNotice)> notify;
    rt::StopToken stop;
};

// The scheduler's body; ends when the command channel closes or on the stop.
void run_timers_scheduler(
    SchedulerPorts ports,
    rt::Receiver<nlohmann::json> commands,
    rt::Receiver<RunNow> run_now_requests);

// How the run tasks read the action queue's answers; `asked`: the uses asked for.
[[nodiscard]] TimerRunResult item_run_result(
    std::string_view item,
    std::uint8_t asked,
    const std::optional<action_queue::executors::items_kinds::ConsumableUseOutcome>& reply);
[[nodiscard]] TimerRunResult set_run_result(
    std::string_view name,
    const std::optional<plugins::player_actions::kinds::SetUseOutcome>& reply);
[[nodiscard]] TimerRunResult ability_run_result(
    std::string_view name,
    const std::optional<action_queue::executors::items_kinds::AbilityOutcome>& reply);
[[nodiscard]] TimerRunResult complect_run_result(
    std::string_view name,
    const std::optional<plugins::inventory::kinds_complects::ComplectOutcome>& reply);

} // namespace rozuz_ovezoz::plugins::timers
