#include "runtime/wait.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rt
{

namespace
{

// Sleeps while `word` holds `expected`, until `deadline` (on the steady clock's
// own clock) unless it is `never()`; any return is only a hint to look again.
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, Instant deadline)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    auto* address = reinterpret_cast<std::uint32_t*>(&word);
    if (deadline == never())
    {
        (void)syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
        return;
    }
    const auto since_epoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const timespec at{
        .tv_sec = static_cast<time_t>(seconds.count()),
        .tv_nsec =
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count()),
    };
    // An absolute time on CLOCK_MONOTONIC, the steady clock's.
    (void)syscall(SYS_futex, address, FUTEX_WAIT_BITSET_PRIVATE, expected, &at, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futex_wake_one(std::atomic<std::uint32_t>& word)
{
    (void)syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

void Waiter::wake()
{
    // Already woken and not yet back, or awake: nothing to call the kernel for.
    if (state_.exchange(WOKEN, std::memory_order_acq_rel) == SLEEPING)
    {
        futex_wake_one(state_);
    }
}

void Waiter::wait(Instant deadline, const StopToken& stop)
{
    // Registered first: a token stopped already runs the callback here, at once.
    std::stop_callback on_stop(stop, [this] { wake(); });
    for (;;)
    {
        std::uint32_t seen = IDLE;
        if (!state_.compare_exchange_strong(seen, SLEEPING, std::memory_order_acq_rel))
        {
            // Woken before it slept.
            break;
        }
        if (stop.stop_requested() || (deadline != never() && Clock::now() >= deadline))
        {
            break;
        }
        futex_wait(state_, SLEEPING, deadline);
        if (state_.load(std::memory_order_acquire) == WOKEN)
        {
            break;
        }
        // A spurious return or the deadline: back to idle, unless a wake came meanwhile.
        seen = SLEEPING;
        if (!state_.compare_exchange_strong(seen, IDLE, std::memory_order_acq_rel))
        {
            break;
        }
        if (stop.stop_requested() || (deadline != never() && Clock::now() >= deadline))
        {
            break;
        }
    }
    // Read-modify-write: a wake skipped while the flag was set happens before
    // the waiter's next look at its sources.
    (void)state_.exchange(IDLE, std::memory_order_acq_rel);
}

void WaitList::add(Waiter* waiter)
{
    std::lock_guard lock(mutex_);
    waiters_.push_back(waiter);
    count_.store(waiters_.size());
}

void WaitList::remove(Waiter* waiter)
{
    std::lock_guard lock(mutex_);
    std::erase(waiters_, waiter);
    count_.store(waiters_.size());
}

void WaitList::wake_all()
{
    if (count_.load() == 0)
    {
        return;
    }
    std::lock_guard lock(mutex_);
    for (Waiter* waiter : waiters_)
    {
        waiter->wake();
    }
}

WaitOutcome wait_any(std::span<Waitable* const> sources, Instant deadline, const StopToken& stop)
{
    Waiter waiter;
    for (Waitable* source : sources)
    {
        source->wait_list().add(&waiter);
    }
    WaitOutcome outcome{WaitOutcome::Kind::Deadline};
    for (;;)
    {
        auto found = std::find_if(sources.begin(), sources.end(), [](Waitable* s) { return s->ready(); });
        if (found != sources.end())
        {
            outcome = {WaitOutcome::Kind::Ready, static_cast<std::size_t>(found - sources.begin())};
            break;
        }
        if (stop.stop_requested())
        {
            outcome = {WaitOutcome::Kind::Stopped};
            break;
        }
        if (Clock::now() >= deadline)
        {
            outcome = {WaitOutcome::Kind::Deadline};
            break;
        }
        waiter.wait(deadline, stop);
    }
    for (Waitable* source : sources)
    {
        source->wait_list().remove(&waiter);
    }
    return outcome;
}

bool sleep_until(Instant deadline, const StopToken& stop)
{
    Waiter waiter;
    while (Clock::now() < deadline)
    {
        if (stop.stop_requested())
        {
            return false;
        }
        waiter.wait(deadline, stop);
    }
    return true;
}

bool sleep_for(Clock::duration duration, const StopToken& stop)
{
    return sleep_until(Clock::now() + duration, stop);
}

} // namespace rt
