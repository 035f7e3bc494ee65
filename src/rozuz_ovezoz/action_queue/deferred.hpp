#pragma once

// Deferred actions: game actions that must not interrupt what the character
// is doing. Senders put them here instead of on the action queue; one drainer
// task hands them all to the queue, in order, when the character is free, and
// follows them with a barrier that tells when they have run. Busy drivers ask
// the drainer for a drain at a point that suits them and wait for it.
//
// Thread: any caller; one drainer task. The queue's lock covers only list
// changes and is never held while sending or waiting.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sync.hpp"

// The queue and its record, defined in `deferred_queue.hpp` for the code
// that looks into the queue: their entries hold whole actions.
namespace rozuz_ovezoz::action_queue
{
struct DeferredQueue;
struct DeferredRecord;
} // namespace rozuz_ovezoz::action_queue

namespace rozuz_ovezoz::action_queue::deferred
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::deferred";
inline constexpr std::string_view QUEUE_SLOT = "deferred.queue";
inline constexpr std::string_view BARRIER_LABEL = "deferred barrier";

// The record's queue, and whether a drain pass is handing its batch to the
// dispatcher, for code that has the record by name only.
[[nodiscard]] DeferredQueue& queue_of(DeferredRecord& record);
[[nodiscard]] bool draining(const DeferredRecord& record);
// The actions waiting in the queue now.
[[nodiscard]] std::size_t queue_length(DeferredQueue& queue);

// Wakes the drainer when actions are waiting.
void wake_if_waiting(DeferredQueue& queue);

// The movement driver's word on whether its walk waits where a drain may run
// (too tired, or paused at a dig); the drainer is woken as the wait begins.
void set_movement_parked(DeferredRecord& record, bool parked);

// Completed when the drainer has run the drain, or declined it.
using DrainDone = rt::OneshotSender<std::monostate>;

struct DrainRequest
{
    DrainDone done;
    // Fetch the main page once before draining.
    bool refresh = false;
};

using DrainSender = rt::Sender<DrainRequest>;

// Appends the action and wakes the drainer; returns the entry's id.
std::uint64_t enqueue_deferred(DeferredQueue& queue, action_queue::ActionBox action);
// The same for a whole action, defined where the variant is known
// (engine/queued_variant.cpp).
std::uint64_t enqueue_deferred(DeferredQueue& queue, action_queue::QueuedAction action);
// The same for one kind, boxed, so the sender needs its kind's header only.
template <class Kind>

requires(!std::same_as<Kind, action_queue::QueuedAction>) std::uint64_t
    enqueue_deferred(DeferredQueue& queue, Kind action)
{
    return enqueue_deferred(queue, action_queue::ActionBox{std::move(action)});
}

// Removes the entry and drops its action (whose awaiting sender sees its reply
// dropped). False when no entry has the id: it is with the dispatcher already
// and its reply will still come, or it never existed.
bool cancel_deferred_action(DeferredQueue& queue, std::uint64_t id);

// How `request_when_idle` ends when no reply comes: the action was taken
// back from the queue at the deadline before it ran, or its reply was dropped.
struct IdleTimedOut
{
    bool operator==(const IdleTimedOut&) const = default;
};

struct IdleDropped
{
    std::string text;
    bool operator==(const IdleDropped&) const = default;
};

template <class Reply>
using IdleAnswer = std::variant<Reply, IdleTimedOut, IdleDropped>;

// Puts the action that `make` builds around a fresh reply sender on the
// deferred queue and waits for the reply until `deadline`. At the deadline an
// action still waiting in the queue is taken back (IdleTimedOut); one the
// dispatcher already has is waited for with no deadline. Holds no lock while
// it waits.
template <class Reply, class Make>
IdleAnswer<Reply> request_when_idle(
    DeferredQueue& queue,
    std::string_view label,
    Make make,
    rt::Instant deadline,
    const rt::StopToken& stop = {})
{
    auto [sender, receiver] = rt::oneshot<Reply>();
    const std::uint64_t id = enqueue_deferred(queue, make(std::move(sender)));
    auto got = receiver.recv_until(deadline, stop);
    if (!got && got.error() == rt::RecvError::Timeout)
    {
        if (cancel_deferred_action(queue, id))
        {
            return IdleTimedOut{};
        }
        got = receiver.recv(stop);
    }
    if (got)
    {
        return IdleAnswer<Reply>(std::in_place_index<0>, std::move(*got));
    }
    return IdleDropped{fmt::format("{}: staged action dropped un-run", label)};
}

// None when the queue is empty now or the drainer is gone; otherwise the
// receiver that completes once the drainer has dealt with the request.
[[nodiscard]] std::optional<rt::OneshotReceiver<std::monostate>> request_deferred_drain(
    DeferredQueue& queue,
    const DrainSender& requests,
    bool refresh);
// The same over the record's queue and the drainer's request channel.
[[nodiscard]] std::optional<rt::OneshotReceiver<std::monostate>> request_deferred_drain(
    DeferredRecord& record,
    bool refresh);

// What a wake-up asks before it drains, each a snapshot of the engine's
// records taken when called.
struct DrainChecks
{
    // The inventory is shown and no captcha is demanded.
    std::function<bool()> inventory_ready;
    std::function<bool()> map_cooldown_running;
    // Craft, fishing or the mine driver is in the middle of something.
    std::function<bool()> automation_busy;
    std::function<bool()> movement_busy;
};

// What the drainer uses, and nothing more. The engine's construction builds
// it from the context (`engine::drainer_ports`); tests build it from
// fakes, so the drainer runs without an engine.
struct DrainerPorts
{
    std::shared_ptr<DeferredRecord> deferred;
    // Where a drained action goes.
    std::shared_ptr<const action_queue::ActionSender> actions;
    DrainChecks checks;
    // A requested drain is declined while the game demands a captcha.
    std::function<bool()> captcha_active;
    // Fetches the main page once, for a request that asks for a refresh.
    std::function<void()> refresh_main_page;
    rt::StopToken stop;
};

// The drainer task's body; ends when the request channel closes or on the stop.
void run_deferred_drainer(DrainerPorts ports, rt::Receiver<DrainRequest> requests);

// One drain pass: every waiting action to the dispatcher, in order, then a
// barrier, awaited.
void drain_deferred_batch(DeferredQueue& queue, const action_queue::ActionSender& actions);

// Whether a wake-up may drain now: inventory shown without a captcha, no map
// cooldown, no busy automation, and movement idle or parked.
[[nodiscard]] bool may_drain(const DrainChecks& checks, const DeferredQueue& queue);

} // namespace rozuz_ovezoz::action_queue::deferred
