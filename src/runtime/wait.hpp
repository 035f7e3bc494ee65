#pragma once

// The waiting core shared by every primitive of the runtime: a source (channel,
// notify, watch, stop token) wakes the waiters registered with it, and one wait
// can watch several sources, a deadline and a stop token at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace rt
{

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using StopToken = std::stop_token;
using StopSource = std::stop_source;

// A deadline that never comes.
inline constexpr Instant never()
{
    return Instant::max();
}

// One waiting thread's wake-up flag. Sources set it under their own lock, so a
// wake between a readiness check and the wait is never lost.
class Waiter
{
public:
    void wake();

    // Waits until woken, the deadline passes or `stop` is requested; clears the flag.
    void wait(Instant deadline, const StopToken& stop);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> woken_{false};
};

// The set of waiters registered with one source. The owner calls `wake_all`
// after each change that can make it ready.
class WaitList
{
public:
    void add(Waiter* waiter);
    void remove(Waiter* waiter);
    // Takes no lock while nobody waits: a waiter is counted before it checks
    // its sources, so a change made after that check always sees it.
    void wake_all();

private:
    std::mutex mutex_;
    std::vector<Waiter*> waiters_;
    std::atomic<std::size_t> count_{0};
};

// Something a thread can wait on. `ready` is true while a wait on it would
// return at once (a message, a permit, a change, a closed end).
class Waitable
{
public:
    virtual ~Waitable() = default;
    [[nodiscard]] virtual bool ready() = 0;
    virtual WaitList& wait_list() = 0;
};

// What a wait over several sources ended on.
struct WaitOutcome
{
    enum class Kind
    {
        Ready,
        Deadline,
        Stopped,
    };

    Kind kind;
    std::size_t index = 0; // the first ready source, for Ready
};

// Waits until one of `sources` is ready (the lowest index wins), the deadline
// passes or `stop` is requested. A ready source is reported even after the
// deadline has passed.
[[nodiscard]] WaitOutcome wait_any(std::span<Waitable* const> sources, Instant deadline, const StopToken& stop);

[[nodiscard]] inline WaitOutcome wait_any(
    std::initializer_list<Waitable*> sources,
    Instant deadline,
    const StopToken& stop)
{
    return wait_any(std::span<Waitable* const>(sources.begin(), sources.size()), deadline, stop);
}

// Sleeps until the deadline; false when the stop token ended the sleep early.
bool sleep_until(Instant deadline, const StopToken& stop = {});
bool sleep_for(Clock::duration duration, const StopToken& stop = {});

} // namespace rt
