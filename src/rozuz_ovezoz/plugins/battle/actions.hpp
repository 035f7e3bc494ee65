#pragma once

// What the battle driver hands its decisions to: the action builder, which
// turns each command into its queue action and keeps the reply's receiving
// end, and the three timed tasks that report back on "battle event": the
// scheduled resume (`post_settle_wait`, with `settle_deadline`), the start
// delay resolver (the fight's start from "logs.fcg") and the pause wake-up
// with its clock pre-flight. The driver's state holds the slots.
//
// Thread: the builder, the cancel and the arming run on the driver's task;
// each timed task on a task of its own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"

namespace rozuz_ovezoz::plugins::battle::actions
{

// The answer of one fight log request.
struct LogReply
{
    int status = 0;
    std::optional<std::string> date; // the Date header
    std::expected<std::string, std::string> body;
};

// What the builder and the tasks use; built from the engine context by the
// plugin's init, from fakes by tests.
struct BattlePorts
{
    std::shared_ptr<BattleRecord> battle;
    std::shared_ptr<action_queue::ActionSender> queue;
    // Starts a named task.
    std::function<void(std::string, std::move_only_function<void()>)> spawn;
    rt::StopToken stop;
    // One GET of a path on the main game base with the session's client; an
    // error text when it was not answered.
    std::function<std::expected<LogReply, std::string>(const std::string&)> get;
    std::function<void(std::uint32_t)> anchor_clock;
    // The game's time of day in ms, or the clock's error text.
    std::function<std::expected<std::uint32_t, std::string>()> clock_now;
    // Fetches the clock page and anchors; the request's duration.
    std::function<std::expected<std::chrono::nanoseconds, std::string>()> resync_clock;
};

// A running timed task that can be told to end.
class TaskHandle
{
public:
    TaskHandle();
    // Tells the task to end; it then sends nothing.
    void abort() const;
    [[nodiscard]] std::stop_token token() const;

private:
    std::shared_ptr<std::stop_source> source_;
};

struct PendingAction
{
    vocab::BattleActionKind kind = vocab::BattleActionKind::BattleTurn;
    rt::OneshotReceiver<vocab::ActionOutcomeResult> reply;
};

struct ScheduledEvent
{
    TaskHandle handle;
    rt::Instant deadline;
};

using PendingSlot = std::optional<PendingAction>;
using TimedSlot = std::optional<ScheduledEvent>;
using PauseWakeSlot = std::optional<TaskHandle>;

// Hands one command on: a game action to the queue (its receiver into
// `pending`), `ScheduleEvent` to `post_settle_wait`.
void submit_battle_command(
    const BattlePorts& ports,
    vocab::BattleCommand command,
    PendingSlot& pending,
    TimedSlot& timed);

// Enqueues a built action and records it; a refused one comes back at once
// as an `ActionOutcome` failure "enqueue {name} failed: {error}".
void enqueue_battle_action(
    const BattlePorts& ports,
    action_queue::ActionBox action,
    vocab::BattleActionKind kind,
    rt::OneshotReceiver<vocab::ActionOutcomeResult> reply,
    PendingSlot& pending);

// Aborts the scheduled event and clears its deadline unless a newer one stands.
void cancel_scheduled_event(TimedSlot& timed, BattleRecord& battle);

// Sleeps until `deadline`, clears `settle_deadline` when it is still its own,
// then delivers `event`.
void post_settle_wait(const BattlePorts& ports, vocab::BattleEvent event, rt::Instant deadline, std::stop_token abort);

// ---- Start delay ----

struct FightStart
{
    std::uint64_t start = 0; // Unix seconds
    std::optional<std::chrono::milliseconds> wait;
};

// The target minute's wait from the fight's start, the game's time of day
// and the delay; none when the target is reached or behind.
[[nodiscard]] std::optional<std::chrono::milliseconds> start_delay_wait(
    std::uint64_t start,
    std::uint32_t now_ms,
    std::uint16_t delay_min);

[[nodiscard]] std::expected<FightStart, std::string> lookup_fight_start(
    const BattlePorts& ports,
    const std::string& fight_id,
    std::uint16_t delay_min);

// Up to 15 lookups 10 ms to 3 s apart; arms the timed resume record and
// sends `StartDelayResolved`. `sleep` answers false when the engine stops.
void resolve_start_delay(
    const BattlePorts& ports,
    const std::string& fight_id,
    std::uint16_t delay_min,
    const std::function<bool(std::chrono::milliseconds)>& sleep);

// ---- Pause wake-up ----

// Replaces the running wake-up; none only cancels it.
void arm_pause_wakeup(
    const BattlePorts& ports,
    std::optional<rt::Instant> deadline,
    bool start_delay_governs,
    PauseWakeSlot& slot);

void pause_wakeup(const BattlePorts& ports, rt::Instant deadline, bool start_delay_governs, std::stop_token abort);

} // namespace rozuz_ovezoz::plugins::battle::actions
