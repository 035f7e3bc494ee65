/*
 * Implements a stored notification and a counting semaphore on one pattern: change the state under
 * mutex_, then wake all waiters after unlocking. A wake hands nothing over, so the waiting methods
 * loop, trying to take before and after each wait. When several threads wake for one permit, one
 * takes it and the others wait again.
 */
#include "runtime/sync.hpp"

#include <utility>

namespace rt
{

void Notify::notify_one()
{
    {
        std::lock_guard lock(mutex_);
        // A flag, not a count: three calls before a take leave one permit.
        permit_ = true;
    }
    waiters_.wake_all();
}

bool Notify::try_take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(permit_, false);
}

bool Notify::notified_until(Instant deadline, const StopToken& stop)
{
    for (;;)
    {
        if (try_take())
        {
            return true;
        }
        if (wait_any({this}, deadline, stop).kind != WaitOutcome::Kind::Ready)
        {
            // A permit may have come just as the wait ended, so a deadline or stop can still
            // return true.
            return try_take();
        }
    }
}

bool Notify::ready()
{
    std::lock_guard lock(mutex_);
    return permit_;
}

WaitList& Notify::wait_list()
{
    return waiters_;
}

// The null owner left behind keeps the moved-from permit from releasing a second time.
SemaphorePermit::SemaphorePermit(SemaphorePermit&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr))
{}

SemaphorePermit& SemaphorePermit::operator=(SemaphorePermit&& other) noexcept
{
    if (this != &other)
    {
        if (owner_)
        {
            owner_->release();
        }
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

SemaphorePermit::~SemaphorePermit()
{
    if (owner_)
    {
        owner_->release();
    }
}

Semaphore::Semaphore(std::size_t permits)
    : permits_(permits)
{}

std::optional<SemaphorePermit> Semaphore::try_acquire()
{
    std::lock_guard lock(mutex_);
    if (permits_ == 0)
    {
        return std::nullopt;
    }
    --permits_;
    return SemaphorePermit(this);
}

std::optional<SemaphorePermit> Semaphore::acquire_until(Instant deadline, const StopToken& stop)
{
    for (;;)
    {
        if (auto permit = try_acquire())
        {
            return permit;
        }
        if (wait_any({this}, deadline, stop).kind != WaitOutcome::Kind::Ready)
        {
            return try_acquire();
        }
    }
}

std::size_t Semaphore::available()
{
    std::lock_guard lock(mutex_);
    return permits_;
}

void Semaphore::release()
{
    {
        std::lock_guard lock(mutex_);
        ++permits_;
    }
    waiters_.wake_all();
}

bool Semaphore::ready()
{
    std::lock_guard lock(mutex_);
    return permits_ > 0;
}

WaitList& Semaphore::wait_list()
{
    return waiters_;
}

} // namespace rt
