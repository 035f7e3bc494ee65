/*
 * Runs the sweeps on one task with two nested waits. The outer loop waits for a settings message
 * until the schedule's due time; a timeout passes the same receiver and schedule to run_sweep,
 * which returns once the staged bid is answered, dropped or withdrawn. Settings that arrive during
 * a sweep are written straight into the schedule, since on_sweep_done sets the deadline
 * afterwards.
 */
#include "rozuz_ovezoz/plugins/dnv_market/scheduler.hpp"

#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/schedule.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::dnv_market
{

namespace
{

using Messages = rt::Receiver<nlohmann::json>;

// A message that is no settings message keeps the settings as they are.
DnvMarketSettings settings_or(const nlohmann::json& message, const DnvMarketSettings& current)
{
    auto read = read_settings_message(message);
    if (!read)
    {
        common::log::warn(LOG_TARGET, "dnv_market: unreadable settings message ignored");
        return current;
    }
    return *read;
}

// One sweep, staged on the deferred queue; answers `retry_soon`. `closed`
// is set when the channel closed meanwhile.
bool run_sweep(const SchedulerPorts& ports, Messages& receiver, DnvSchedule& schedule, bool& closed)
{
    const rt::StopToken& stop = ports.stop;
    action_queue::DeferredQueue& queue = action_queue::deferred::queue_of(*ports.deferred);
    for (;;)
    {
        // Each staging needs a new reply pair, as the sender moves into the queued action.
        auto [reply, answer] = rt::oneshot<bool>();
        const std::uint64_t id = action_queue::deferred::enqueue_deferred(
            queue,
            kinds::DnvMarketBid{.settings = schedule.settings, .reply = std::move(reply)});
        for (;;)
        {
            const auto woke = rt::wait_any({&answer.waitable(), &receiver.waitable()}, rt::never(), stop);
            if (woke.kind == rt::WaitOutcome::Kind::Stopped)
            {
                (void)action_queue::deferred::cancel_deferred_action(queue, id);
                closed = true;
                return true;
            }
            // The answer is checked before the messages. If both are ready, the message stays in
            // the channel for the outer loop.
            if (auto got = answer.try_recv())
            {
                return *got;
            }
            else if (got.error() == rt::TryRecvError::Closed)
            {
                common::log::debug(LOG_TARGET, "dnv_market: staged sweep dropped before reply");
                return true;
            }
            auto message = receiver.try_recv();
            if (!message)
            {
                if (message.error() == rt::TryRecvError::Closed)
                {
                    (void)action_queue::deferred::cancel_deferred_action(queue, id);
                    closed = true;
                    return true;
                }
                continue;
            }
            // An unreadable message leaves the settings unchanged but still leads to the cancel
            // below, so the sweep is staged again with the same values.
            schedule.settings = settings_or(*message, schedule.settings);
            // A successful cancel means the sweep had not left the queue, so it can be replaced
            // without running twice.
            if (action_queue::deferred::cancel_deferred_action(queue, id))
            {
                if (!is_active(schedule.settings))
                {
                    // The retry deadline this leads to has no effect, because due() answers never
                    // while inactive.
                    return true;
                }
                break; // staged again at once with the new settings
            }
            // Already forwarded: it runs with the settings it was staged with.
            auto got = answer.recv(stop);
            // Further messages wait in the channel until this sweep ends. Without an answer the
            // result is to retry.
            return got ? *got : true;
        }
    }
}

} // namespace

void run_dnv_market_scheduler(SchedulerPorts ports, Messages receiver)
{
    common::log::info(LOG_TARGET, "dnv_market scheduler started");
    const rt::StopToken stop = ports.stop;
    DnvSchedule schedule;
    for (;;)
    {
        // While inactive the due time is never, so only a message, a close or a stop ends this
        // wait.
        auto got = receiver.recv_until(schedule.due(), stop);
        if (got)
        {
            schedule.on_settings(rt::Clock::now(), settings_or(*got, schedule.settings));
            continue;
        }
        if (got.error() != rt::RecvError::Timeout)
        {
            common::log::info(LOG_TARGET, "dnv_market scheduler: channel closed, exiting");
            return;
        }
        bool closed = false;
        const bool retry_soon = run_sweep(ports, receiver, schedule, closed);
        if (closed)
        {
            common::log::info(LOG_TARGET, "dnv_market scheduler: channel closed, exiting");
            return;
        }
        // The clock is read after the sweep, so the interval counts from its end: with 12 minutes,
        // a sweep ending at 10:00:10 is followed by one due at 10:12:10.
        schedule.on_sweep_done(rt::Clock::now(), retry_soon);
    }
}

} // namespace rozuz_ovezoz::plugins::dnv_market
