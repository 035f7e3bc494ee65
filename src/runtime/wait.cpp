#include "runtime/wait.hpp"

#include <algorithm>

namespace rt
{

void Waiter::wake()
{
    // Already woken and not yet back: the waiter looks at every source again
    // before it waits once more, so a second wake adds nothing but a fight
    // for the lock it is leaving with.
    if (woken_.exchange(true, std::memory_order_acq_rel))
    {
        return;
    }
    // Taken and let go so that a waiter between its check and its wait is
    // in the wait before the notify.
    {
        std::lock_guard lock(mutex_);
    }
    cv_.notify_one();
}

void Waiter::wait(Instant deadline, const StopToken& stop)
{
    // Registered before the lock is taken: a token stopped already runs the
    // callback here, at once.
    std::stop_callback on_stop(stop, [this] { wake(); });
    std::unique_lock lock(mutex_);
    while (!woken_.load(std::memory_order_acquire) && !stop.stop_requested())
    {
        if (deadline == never())
        {
            cv_.wait(lock);
        }
        else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            break;
        }
    }
    // Read-modify-write: a wake skipped while the flag was set happens before
    // the waiter's next look at its sources.
    (void)woken_.exchange(false, std::memory_order_acq_rel);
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
