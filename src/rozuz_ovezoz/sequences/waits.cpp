/*
 * Keeps a running sequence responsive while it waits: the loops wake at scaled one-second ticks,
 * take at most one command per wake-up and refresh the published wait detail. watch_loop is the
 * base; the sleeps and pauses are deadlines handed to it, and wait_while_blocked calls it in
 * slices between looks at the battle status. Commands pass through take_command, which reduces
 * them to a stop, an accepted pause or nothing, while the pause itself is recorded in the shared
 * SequenceRun. A page fetch runs on a spawned task and answers over a oneshot under the same
 * command watch.
 */
#include "rozuz_ovezoz/sequences/waits.hpp"

#include <algorithm>
#include <random>

#include "common/log.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/readers.hpp"

namespace rozuz_ovezoz::sequences::waits
{

namespace
{

// Counted from the start of readiness_wait, and again from the end of a fight that ends by itself.
constexpr std::chrono::seconds READINESS_LIMIT{900};
constexpr std::chrono::seconds RETRY_PAUSE{5};

} // namespace

// A divisor of 0 counts as 1, so the division is always defined. With a divisor of 10, a pause of
// 5 s lasts 500 ms. Casting first makes the division work on the clock's own ticks.
rt::Clock::duration scaled(const ports::SequencePorts& ports, std::chrono::milliseconds d)
{
    const std::uint32_t divisor = std::max<std::uint32_t>(1, ports.sequences->time_divisor.load());
    return std::chrono::duration_cast<rt::Clock::duration>(d) / divisor;
}

void set_phase_detail(RunContext& run, SequencePhase phase, std::string_view detail)
{
    // Waiting loops repeat the same text on each tick; without this return each repeat would
    // publish an unchanged state.
    if (run.run.phase == phase && run.run.detail == detail)
    {
        return;
    }
    run.run.phase = phase;
    run.run.detail = std::string(detail);
    control::publish_sequences_state(run.ports, run.run);
}

bool handle_running_command(RunContext& run, SequenceCommand command)
{
    if (std::holds_alternative<command::Pause>(command))
    {
        // A quiet run turns the pause down: the false becomes None in take_command and the wait
        // goes on.
        if (run.run.quiet)
        {
            return false;
        }
        // A repeated pause is still answered as accepted, so a pausable wait can end on it, but it
        // is not logged or published again.
        if (!run.run.pause_requested)
        {
            common::log::info(LOG_TARGET, "sequence «{}»: pause requested", run.run.name);
            run.run.pause_requested = true;
            control::publish_sequences_state(run.ports, run.run);
        }
        return true;
    }
    if (auto* other = std::get_if<command::Run>(&command))
    {
        control::reject_queued_sequence(run.ports, other->sequence);
    }
    return false;
}

CommandSeen take_command(RunContext& run)
{
    auto got = run.commands.try_recv();
    if (!got)
    {
        // A closed channel can deliver no later Stop, so it counts as one; otherwise the run would
        // go on with no way to command it.
        return got.error() == rt::TryRecvError::Closed ? CommandSeen::Stop : CommandSeen::None;
    }
    if (std::holds_alternative<command::Stop>(*got))
    {
        return CommandSeen::Stop;
    }
    return handle_running_command(run, std::move(*got)) ? CommandSeen::Accepted : CommandSeen::None;
}

void wait_reason_detail(RunContext& run)
{
    const auto reason = readers::battle_wait_status(run.ports);
    if (!reason)
    {
        // Just the WaitingManual phase is undone once the blocker is gone; a detail set under
        // another phase, such as the pause text of wait_before_repetition, stays.
        if (run.run.phase == SequencePhase::WaitingManual)
        {
            // Clamped to the last step: with 3 steps, an index of 3 shows the step at 2. The empty
            // list is tested first because size() - 1 would wrap around on an unsigned zero.
            const std::size_t at = std::min(run.run.step_index, run.run.steps.empty() ? 0 : run.run.steps.size() - 1);
            set_phase_detail(run, SequencePhase::Running, run.run.steps.empty() ? "" : run.run.steps[at]);
        }
        return;
    }
    set_phase_detail(run, SequencePhase::WaitingManual, readers::wait_detail_text(*reason));
}

WaitAnswer watch_loop(RunContext& run, rt::Instant deadline, bool pausable)
{
    const rt::StopToken stop = run.ports.stop;
    for (;;)
    {
        const rt::Instant tick = rt::Clock::now() + scaled(run.ports, std::chrono::seconds(1));
        // The earlier of the two bounds keeps a tick from overrunning the deadline: with 300 ms
        // left the wait lasts 300 ms, not a full tick.
        const auto woke = rt::wait_any({&run.commands.waitable()}, std::min(deadline, tick), stop);
        if (woke.kind == rt::WaitOutcome::Kind::Stopped)
        {
            return WaitAnswer::Stopped;
        }
        if (woke.kind == rt::WaitOutcome::Kind::Ready)
        {
            const CommandSeen seen = take_command(run);
            if (seen == CommandSeen::Stop)
            {
                return WaitAnswer::Stopped;
            }
            // In a wait that is not pausable the pause stays recorded in pause_requested and the
            // loop runs on to its deadline.
            if (seen == CommandSeen::Accepted && pausable)
            {
                return WaitAnswer::Interrupted;
            }
            continue;
        }
        if (rt::Clock::now() >= deadline)
        {
            return WaitAnswer::Elapsed;
        }
        wait_reason_detail(run);
    }
}

StepOutcome sleep_watched(RunContext& run, std::chrono::milliseconds duration)
{
    switch (watch_loop(run, rt::Clock::now() + scaled(run.ports, duration), true))
    {
        case WaitAnswer::Elapsed:
            return outcome::Done{};
        case WaitAnswer::Interrupted:
            return outcome::Interrupted{};
        case WaitAnswer::Stopped:
            break;
    }
    return outcome::Stopped{};
}

WaitAnswer sleep_until_watched(RunContext& run, rt::Instant deadline)
{
    return watch_loop(run, deadline, false);
}

WaitAnswer retry_pause(RunContext& run)
{
    return sleep_until_watched(run, rt::Clock::now() + scaled(run.ports, RETRY_PAUSE));
}

std::variant<proxy::self_fetch::FetchOutcome, StepOutcome> fetch_page_watched(
    RunContext& run,
    std::string path,
    std::string_view label,
    bool pausable)
{
    namespace self_fetch = proxy::self_fetch;
    auto [sender, receiver] = rt::oneshot<self_fetch::FetchOutcome>();
    // The task owns its copies of the ports, path and label because it can outlive this call after
    // a stop or pause. Its send then has no receiver, so the result is ignored.
    run.ports.spawn(
        fmt::format("sequence-fetch-{}", label),
        [ports = run.ports, path = std::move(path), label = std::string(label), sender = std::move(sender)]() mutable {
            (void)sender.send(ports.fetch_page(std::move(path), label));
        });
    std::optional<self_fetch::FetchOutcome> got;
    switch (wait_reply_watched(run, receiver, pausable, got))
    {
        case ReplySeen::Got:
            return std::move(*got);
        // A task that ended without sending gives a default-constructed outcome, not a stopped
        // step, so the caller has to judge it like any other fetch result.
        case ReplySeen::Closed:
            return self_fetch::FetchOutcome{};
        case ReplySeen::Paused:
            return outcome::Interrupted{};
        case ReplySeen::StopCommand:
        case ReplySeen::Shutdown:
            break;
    }
    return outcome::Stopped{};
}

std::variant<Ready, StepOutcome> readiness_wait(RunContext& run)
{
    return wait_while_blocked(run, rt::Clock::now() + scaled(run.ports, READINESS_LIMIT));
}

std::variant<Ready, StepOutcome> wait_while_blocked(RunContext& run, std::optional<rt::Instant> limit)
{
    for (;;)
    {
        const auto reason = readers::battle_wait_status(run.ports);
        if (!reason)
        {
            wait_reason_detail(run);
            return Ready{};
        }
        // The limit only moves later. With a divisor of 1, a limit at 900 s and a fight ending at
        // 600 s, it becomes 1500 s; repeating this on the next pass gives the same value. A call
        // without a limit skips this and never fails by time.
        if (const auto* ends = std::get_if<readers::wait::BattleEndsItself>(&*reason); ends != nullptr && limit)
        {
            limit = std::max(*limit, ends->deadline + scaled(run.ports, READINESS_LIMIT));
        }
        if (limit && rt::Clock::now() >= *limit)
        {
            return outcome::Failed{readers::wait_limit_text(*reason)};
        }
        set_phase_detail(run, SequencePhase::WaitingManual, readers::wait_detail_text(*reason));
        rt::Instant next = rt::Clock::now() + scaled(run.ports, std::chrono::seconds(1));
        if (limit)
        {
            next = std::min(next, *limit);
        }
        if (sleep_until_watched(run, next) == WaitAnswer::Stopped)
        {
            return outcome::Stopped{};
        }
    }
}

std::variant<Ready, StepOutcome> wait_before_repetition(
    RunContext& run,
    std::chrono::milliseconds pause,
    std::string_view label,
    bool pause_always)
{
    // Read before the wait, because afterwards the status is clear and could no longer tell
    // whether something had blocked.
    const bool blocked = readers::battle_wait_status(run.ports).has_value();
    auto clear = wait_while_blocked(run, std::nullopt);
    if (std::holds_alternative<StepOutcome>(clear))
    {
        return clear;
    }
    if (!blocked && !pause_always)
    {
        return Ready{};
    }
    set_phase_detail(run, SequencePhase::Running, fmt::format("{}: пауза после боя", label));
    if (sleep_until_watched(run, rt::Clock::now() + scaled(run.ports, pause)) == WaitAnswer::Stopped)
    {
        return outcome::Stopped{};
    }
    return Ready{};
}

// Both ends are included and may come in either order: (3000, 1000) picks from 1000 to 3000 ms.
// The distribution requires its lower bound first. Each thread seeds its own generator on first
// use, so no lock is needed.
std::chrono::milliseconds random_pause_duration(std::uint32_t a, std::uint32_t b)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> pick(std::min(a, b), std::max(a, b));
    return std::chrono::milliseconds(pick(generator));
}

} // namespace rozuz_ovezoz::sequences::waits
