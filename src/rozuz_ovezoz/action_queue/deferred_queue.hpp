#pragma once

// The deferred queue itself and the record around it: for the code that
// looks into the queue or builds the record; the rest passes the queue by
// name (`deferred.hpp`). Entries hold boxed actions, so that the queue needs
// no action kind; looking into one takes the variant, which only the
// composition root and the tests include.
//
// Thread: any caller; one drainer task. The queue's lock covers only list
// changes and is never held while sending or waiting.

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "runtime/channel.hpp"
#include "runtime/sync.hpp"

// The drainer's requests (`deferred.hpp`), sent only there.
namespace rozuz_ovezoz::action_queue::deferred
{
struct DrainRequest;
} // namespace rozuz_ovezoz::action_queue::deferred

namespace rozuz_ovezoz::action_queue
{

using DrainSender = rt::Sender<deferred::DrainRequest>;

struct DeferredEntry
{
    std::uint64_t id = 0;
    ActionBox action;
};

struct DeferredQueue
{
    // Wakes the drainer to look at the queue.
    rt::Notify wake;
    locks::Mutex<std::deque<DeferredEntry>> queue;
    std::atomic<std::uint64_t> next_id{0};
    // Set by the movement driver while it waits in a state that allows a drain.
    std::atomic<bool> movement_parked{false};
    // True while a drain pass hands its batch to the dispatcher.
    std::atomic<bool> draining{false};
};

// The queue and the sending end of the drainer's request channel.
struct DeferredRecord
{
    explicit DeferredRecord(DrainSender requests)
        : drain_requests(std::move(requests))
    {}

    DeferredQueue queue;
    DrainSender drain_requests;
};

} // namespace rozuz_ovezoz::action_queue
