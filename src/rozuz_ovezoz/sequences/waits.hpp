#pragma once

// The waits of a running sequence: each watches the runner's commands (a
// Stop ends it at once), refreshes the run's wait detail once a second, and
// reads its durations through the runner's clock divisor. Also the two forms
// of the action wait, through which a step hands its game action over.
//
// Thread: the runner's task.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/sequences/ports.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::sequences::waits
{

using Commands = rt::Receiver<SequenceCommand>;

// What every step is lent by the runner.
struct RunContext
{
    const ports::SequencePorts& ports;
    Commands& commands;
    SequenceRun& run;
    const ActionSequence& sequence;
    std::size_t index = 0;
};

enum class WaitAnswer : std::uint8_t
{
    Elapsed,
    Stopped,
    Interrupted,
};

// A duration of the runner's clock, as the steady clock waits it.
[[nodiscard]] rt::Clock::duration scaled(const ports::SequencePorts& ports, std::chrono::milliseconds d);

// Sets phase and detail, publishing only on a change.
void set_phase_detail(RunContext& run, SequencePhase phase, std::string_view detail);

// What a command received during a run does; true for an accepted pause.
bool handle_running_command(RunContext& run, SequenceCommand command);

void wait_reason_detail(RunContext& run);

[[nodiscard]] WaitAnswer watch_loop(RunContext& run, rt::Instant deadline, bool pausable);

// Done, Stopped or Interrupted.
[[nodiscard]] StepOutcome sleep_watched(RunContext& run, std::chrono::milliseconds duration);
// Elapsed or Stopped.
[[nodiscard]] WaitAnswer sleep_until_watched(RunContext& run, rt::Instant deadline);
// Five seconds, not pausable.
[[nodiscard]] WaitAnswer retry_pause(RunContext& run);

struct Ready
{};

// Loads `path` through the proxy as the game frame would, on a task of its
// own, while the commands are watched: the outcome, or Stopped on a Stop
// (Interrupted on an accepted pause when `pausable`). A fetch cut short
// still ends in the background.
[[nodiscard]] std::variant<proxy::self_fetch::FetchOutcome, StepOutcome> fetch_page_watched(
    RunContext& run,
    std::string path,
    std::string_view label,
    bool pausable);

// Ready, or Stopped / Failed(limit text) after 900 s of a wait reason.
[[nodiscard]] std::variant<Ready, StepOutcome> readiness_wait(RunContext& run);

// Ready once nothing blocks the character; Stopped on a stop, and
// Failed(limit text) when `limit` passes first (a fight known to end by
// itself moves it to 900 s after its own end). Without a limit it waits as
// long as the blocker lasts.
[[nodiscard]] std::variant<Ready, StepOutcome> wait_while_blocked(RunContext& run, std::optional<rt::Instant> limit);

// The wait before a series repetition: out any blocker, then "<label>: пауза
// после боя" for `pause` when something blocked or `pause_always` is set.
[[nodiscard]] std::variant<Ready, StepOutcome> wait_before_repetition(
    RunContext& run,
    std::chrono::milliseconds pause,
    std::string_view label,
    bool pause_always);

[[nodiscard]] std::chrono::milliseconds random_pause_duration(std::uint32_t a, std::uint32_t b);

// The command answer of the wait loops: nothing yet, a stop, or an accepted pause.
enum class CommandSeen : std::uint8_t
{
    None,
    Stop,
    Accepted,
};

// Takes one command if one waits and hands it on; Stop for a Stop or a
// closed channel.
[[nodiscard]] CommandSeen take_command(RunContext& run);

inline constexpr std::string_view STOPPING_TEXT = "Останавливаю — жду завершения действия…";

// What the deferred form saw: an outcome that ends the step, a reply, or
// both when the reply came after a Stop that found the action already handed
// to the game.
template <class Reply>
struct DeferredAnswer
{
    std::optional<StepOutcome> outcome;
    std::optional<Reply> reply;
};

// The deferred form, keeping a reply that comes after a Stop: a queued entry
// is taken back, else the Stop waits for the reply (no ticks, no commands).
// A dropped reply answers Failed(dropped) before a Stop and Stopped after.
template <class Reply, class Make>
[[nodiscard]] DeferredAnswer<Reply> deferred_action_wait_through_stop(RunContext& run, Make make)
{
    auto [sender, receiver] = rt::oneshot<Reply>();
    const std::uint64_t id = action_queue::deferred::enqueue_deferred(
        action_queue::deferred::queue_of(*run.ports.deferred),
        make(std::move(sender)));
    const rt::StopToken stop = run.ports.stop;
    for (;;)
    {
        const rt::Instant tick = rt::Clock::now() + scaled(run.ports, std::chrono::seconds(1));
        const auto woke = rt::wait_any({&receiver.waitable(), &run.commands.waitable()}, tick, stop);
        bool stopping = woke.kind == rt::WaitOutcome::Kind::Stopped;
        if (woke.kind == rt::WaitOutcome::Kind::Ready && woke.index == 0)
        {
            auto got = receiver.try_recv();
            if (got)
            {
                return {.outcome = std::nullopt, .reply = std::move(*got)};
            }
            if (got.error() == rt::TryRecvError::Closed)
            {
                return {.outcome = outcome::Failed{std::string(DROPPED_TEXT)}, .reply = std::nullopt};
            }
            continue;
        }
        if (woke.kind == rt::WaitOutcome::Kind::Ready)
        {
            stopping = take_command(run) == CommandSeen::Stop;
        }
        else if (woke.kind == rt::WaitOutcome::Kind::Deadline)
        {
            wait_reason_detail(run);
        }
        if (!stopping)
        {
            continue;
        }
        if (action_queue::deferred::cancel_deferred_action(action_queue::deferred::queue_of(*run.ports.deferred), id))
        {
            return {.outcome = outcome::Stopped{}, .reply = std::nullopt};
        }
        set_phase_detail(run, SequencePhase::Running, STOPPING_TEXT);
        auto late = receiver.recv(stop);
        if (!late)
        {
            return {.outcome = outcome::Stopped{}, .reply = std::nullopt};
        }
        return {.outcome = outcome::Stopped{}, .reply = std::move(*late)};
    }
}

// The deferred form: the reply, or Stopped / Failed(dropped).
template <class Reply, class Make>
[[nodiscard]] std::variant<Reply, StepOutcome> deferred_action_wait(RunContext& run, Make make)
{
    auto answer = deferred_action_wait_through_stop<Reply>(run, std::move(make));
    if (answer.outcome)
    {
        return std::move(*answer.outcome);
    }
    return std::move(*answer.reply);
}

// The direct form: the reply, an error text, or Stopped / Interrupted.
template <class Reply>
using DirectAnswer = std::variant<Reply, std::string, StepOutcome>;

// What a stopped run does with a direct-form reply that comes after the
// Stop, on a task of its own: `late` when given, else a log line.
template <class Reply>
using LateReply = std::function<void(const ports::SequencePorts&, Reply&)>;

template <class Reply>
void watch_late_reply(
    const ports::SequencePorts& ports,
    std::string_view label,
    rt::OneshotReceiver<Reply> receiver,
    LateReply<Reply> late)
{
    ports.spawn(
        fmt::format("sequence-late-{}", label),
        [ports, label = std::string(label), receiver = std::move(receiver), late = std::move(late)]() mutable {
            auto got = receiver.recv(ports.stop);
            if (!got)
            {
                return;
            }
            common::log::info(LOG_TARGET, "sequence: {} answered after the stop", label);
            if (late)
            {
                late(ports, *got);
            }
        });
}

// How a watched wait for one reply ended.
enum class ReplySeen : std::uint8_t
{
    Got,
    Closed,
    // The engine is shutting down.
    Shutdown,
    StopCommand,
    // An accepted pause of a pausable wait.
    Paused,
};

// Waits for `receiver` while serving the commands and refreshing the wait
// detail once a second; the reply lands in `out`.
template <class Reply>
[[nodiscard]] ReplySeen wait_reply_watched(
    RunContext& run,
    rt::OneshotReceiver<Reply>& receiver,
    bool pausable,
    std::optional<Reply>& out)
{
    const rt::StopToken stop = run.ports.stop;
    for (;;)
    {
        const rt::Instant tick = rt::Clock::now() + scaled(run.ports, std::chrono::seconds(1));
        const auto woke = rt::wait_any({&receiver.waitable(), &run.commands.waitable()}, tick, stop);
        if (woke.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return ReplySeen::Shutdown;
        }
        if (woke.kind == rt::WaitOutcome::Kind::Deadline)
        {
            wait_reason_detail(run);
            continue;
        }
        if (woke.index == 0)
        {
            auto got = receiver.try_recv();
            if (got)
            {
                out = std::move(*got);
                return ReplySeen::Got;
            }
            if (got.error() == rt::TryRecvError::Closed)
            {
                return ReplySeen::Closed;
            }
            continue;
        }
        const CommandSeen seen = take_command(run);
        if (seen == CommandSeen::Stop)
        {
            return ReplySeen::StopCommand;
        }
        if (seen == CommandSeen::Accepted && pausable)
        {
            return ReplySeen::Paused;
        }
    }
}

template <class Reply, class Make>
[[nodiscard]] DirectAnswer<Reply> direct_action_wait(
    RunContext& run,
    std::string_view label,
    bool pausable,
    Make make,
    LateReply<Reply> late = {})
{
    auto [sender, receiver] = rt::oneshot<Reply>();
    auto sent = action_queue::enqueue_action(*run.ports.queue, make(std::move(sender)));
    if (!sent)
    {
        return fmt::format("{}: failed to enqueue action: {}", label, sent.error());
    }
    std::optional<Reply> got;
    switch (wait_reply_watched(run, receiver, pausable, got))
    {
        case ReplySeen::Got:
            return std::move(*got);
        case ReplySeen::Closed:
            return fmt::format("{}: dispatcher dropped the reply", label);
        case ReplySeen::StopCommand:
            // The action cannot be taken back: its reply is still told.
            watch_late_reply(run.ports, label, std::move(receiver), std::move(late));
            return outcome::Stopped{};
        case ReplySeen::Paused:
            return outcome::Interrupted{};
        case ReplySeen::Shutdown:
            break;
    }
    return outcome::Stopped{};
}

} // namespace rozuz_ovezoz::sequences::waits
