/*
 * Holds actions back in a locked list until the drainer may pass them on. Senders append an entry
 * and wake the drainer, which sleeps on two sources, that wake and the request channel. A plain
 * wake or a timeout drains only if may_drain agrees, while an explicit request is refused only for
 * a captcha. Either way a pass takes the whole list, sends it in order and waits on a barrier.
 */
#include "rozuz_ovezoz/action_queue/deferred.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"
#include "runtime/select.hpp"

namespace rozuz_ovezoz::action_queue::deferred
{

namespace
{

// Longest sleep while actions are queued. The checks are polled, so an action held back by a map
// cooldown is tried again within about five seconds even if nothing wakes the drainer.
constexpr std::chrono::seconds RECHECK_PERIOD{5};

// Clears `draining` however the pass ends.
struct DrainingMark
{
    // The flag is a bool, not a count, so passes must not overlap: the first to end would clear it
    // for the other.
    explicit DrainingMark(std::atomic<bool>& flag)
        : flag_(flag)
    {
        flag_.store(true);
    }

    ~DrainingMark()
    {
        flag_.store(false);
    }

    DrainingMark(const DrainingMark&) = delete;
    DrainingMark& operator=(const DrainingMark&) = delete;

private:
    std::atomic<bool>& flag_;
};

// Blocks until the dispatcher reaches the barrier or drops its reply. Failing to send, a dropped
// reply and the barrier's own error all come back as an error text.
action_queue::ActionResult run_barrier(const action_queue::ActionSender& actions)
{
    auto [reply, answer] = rt::oneshot<action_queue::ActionResult>();
    auto sent = action_queue::enqueue_action(
        actions,
        action_queue::Barrier{.label = std::string(BARRIER_LABEL), .reply = std::move(reply)});
    if (!sent)
    {
        return std::unexpected(std::string(BARRIER_LABEL) + ": failed to enqueue action: " + sent.error());
    }
    auto answered = answer.recv();
    if (!answered)
    {
        return std::unexpected(std::string(BARRIER_LABEL) + ": dispatcher dropped the reply");
    }
    return std::move(*answered);
}

// Skips may_drain, since the requester chose the moment. The completion is sent even when a
// captcha blocks the drain, so the requester is not left waiting.
void serve_request(DrainerPorts& ports, DrainRequest request)
{
    if (!ports.captcha_active())
    {
        // The queue is counted again because its entries may have been cancelled or drained since
        // the request was sent, and then no page needs fetching.
        if (request.refresh && queue_length(ports.deferred->queue) > 0)
        {
            ports.refresh_main_page();
        }
        drain_deferred_batch(ports.deferred->queue, *ports.actions);
    }
    (void)request.done.send(std::monostate{});
}

} // namespace

std::uint64_t enqueue_deferred(DeferredQueue& queue, action_queue::ActionBox action)
{
    // fetch_add returns the old value, so the first id is 0 and the next 1. It runs before the
    // lock, so entries of concurrent senders may stand out of id order.
    const std::uint64_t id = queue.next_id.fetch_add(1);
    // The guard is a temporary, released at the end of this statement: the entry is in place and
    // the lock free before the wake.
    locks::lock_named(queue.queue, QUEUE_SLOT)->push_back(DeferredEntry{.id = id, .action = std::move(action)});
    queue.wake.notify_one();
    return id;
}

DeferredQueue& queue_of(DeferredRecord& record)
{
    return record.queue;
}

std::size_t queue_length(DeferredQueue& queue)
{
    return locks::lock_named(queue.queue, QUEUE_SLOT)->size();
}

bool draining(const DeferredRecord& record)
{
    return record.queue.draining.load();
}

void wake_if_waiting(DeferredQueue& queue)
{
    if (!locks::lock_named(queue.queue, QUEUE_SLOT)->empty())
    {
        queue.wake.notify_one();
    }
}

void set_movement_parked(DeferredRecord& record, bool parked)
{
    // exchange returns the former value, so only the change from false to true wakes the drainer.
    // The flag is stored before the wake, so may_drain already sees it.
    if (!record.queue.movement_parked.exchange(parked) && parked)
    {
        record.queue.wake.notify_one();
    }
}

bool cancel_deferred_action(DeferredQueue& queue, std::uint64_t id)
{
    std::optional<DeferredEntry> removed;
    {
        auto entries = locks::lock_named(queue.queue, QUEUE_SLOT);
        auto found = std::find_if(entries->begin(), entries->end(), [id](const auto& e) { return e.id == id; });
        if (found == entries->end())
        {
            return false;
        }
        removed = std::move(*found);
        entries->erase(found);
    }
    // The action, and with it its reply, goes here, outside the lock.
    return true;
}

std::optional<rt::OneshotReceiver<std::monostate>> request_deferred_drain(
    DeferredQueue& queue,
    const DrainSender& requests,
    bool refresh)
{
    // Only a snapshot: the queue may still be emptied before the drainer serves the request, which
    // then completes without draining.
    if (queue_length(queue) == 0)
    {
        return std::nullopt;
    }
    auto [done, completed] = rt::oneshot<std::monostate>();
    if (!requests.send(DrainRequest{.done = std::move(done), .refresh = refresh}))
    {
        return std::nullopt;
    }
    return std::move(completed);
}

std::optional<rt::OneshotReceiver<std::monostate>> request_deferred_drain(DeferredRecord& record, bool refresh)
{
    return request_deferred_drain(record.queue, record.drain_requests, refresh);
}

bool may_drain(const DrainChecks& checks, const DeferredQueue& queue)
{
    if (!checks.inventory_ready())
    {
        return false;
    }
    if (checks.map_cooldown_running())
    {
        return false;
    }
    if (checks.automation_busy())
    {
        return false;
    }
    // Parking excuses busy movement only; the three checks above refuse the drain whether or not
    // the walk is parked.
    return !checks.movement_busy() || queue.movement_parked.load();
}

void drain_deferred_batch(DeferredQueue& queue, const action_queue::ActionSender& actions)
{
    std::deque<DeferredEntry> batch;
    {
        auto entries = locks::lock_named(queue.queue, QUEUE_SLOT);
        // Takes the whole list in one step. From here cancel_deferred_action no longer finds these
        // ids, and new actions wait for the next pass.
        batch.swap(*entries);
    }
    if (batch.empty())
    {
        return;
    }
    // Set only for a non-empty batch and held until the barrier is answered, not just while
    // sending.
    DrainingMark mark(queue.draining);
    const std::size_t size = batch.size();
    for (auto& entry : batch)
    {
        if (!action_queue::enqueue_action(actions, std::move(entry.action)))
        {
            common::log::warn(LOG_TARGET, "deferred drain: dispatcher gone — dropped remaining batch");
            // The entries not yet sent are destroyed with the batch, and their replies with them.
            return;
        }
    }
    batch.clear();
    auto barrier = run_barrier(actions);
    if (!barrier)
    {
        common::log::warn(LOG_TARGET, "deferred drain: barrier failed: {}", barrier.error());
        return;
    }
    common::log::debug(LOG_TARGET, "deferred drain: {} action(s) completed", size);
}

void run_deferred_drainer(DrainerPorts ports, rt::Receiver<DrainRequest> requests)
{
    common::log::info(LOG_TARGET, "deferred-action drainer started");
    DeferredQueue& queue = ports.deferred->queue;
    std::minstd_rand order(std::random_device{}());
    const rt::StopToken stop = ports.stop;
    for (;;)
    {
        const bool waiting = queue_length(queue) > 0;
        // Sources in a fresh random order each pass, so neither starves the other.
        std::array<rt::Waitable*, 2> sources{&requests.waitable(), &queue.wake};
        if (order() % 2 == 1)
        {
            std::swap(sources[0], sources[1]);
        }
        rt::Select select;
        for (auto* source : sources)
        {
            select.add(*source);
        }
        // An empty queue needs no recheck, so the task then sleeps until a wake, a request or the
        // stop.
        const rt::Instant deadline = waiting ? rt::Clock::now() + RECHECK_PERIOD : rt::never();
        const rt::WaitOutcome outcome = select.wait_until(deadline, stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            common::log::info(LOG_TARGET, "deferred-action drainer stopped");
            return;
        }
        // The index refers to the shuffled array, so the source is told by its address, not by a
        // fixed position.
        if (outcome.kind == rt::WaitOutcome::Kind::Ready && sources[outcome.index] == &requests.waitable())
        {
            auto request = requests.try_recv();
            if (!request && request.error() == rt::TryRecvError::Closed)
            {
                common::log::info(LOG_TARGET, "deferred-action drainer stopped");
                return;
            }
            if (request)
            {
                tasks::loop::guarded(LOG_TARGET, "deferred-action drainer", [&] {
                    serve_request(ports, std::move(*request));
                });
            }
            // A request never falls through to the may_drain pass below.
            continue;
        }
        if (outcome.kind == rt::WaitOutcome::Kind::Ready)
        {
            (void)queue.wake.try_take();
        }
        tasks::loop::guarded(LOG_TARGET, "deferred-action drainer", [&] {
            if (may_drain(ports.checks, queue))
            {
                drain_deferred_batch(queue, *ports.actions);
            }
        });
    }
}

} // namespace rozuz_ovezoz::action_queue::deferred
