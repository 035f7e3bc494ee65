#pragma once

// Notify with one stored permit, a counting semaphore and the one-permit lock.

#include <cstddef>
#include <mutex>
#include <optional>

#include "runtime/wait.hpp"

namespace rt
{

// Wakes one waiter; with nobody waiting, one permit is stored for the next
// wait (further notifications add nothing).
class Notify final : public Waitable
{
public:
    void notify_one();

    // Takes the permit, waiting for it; false on the deadline or a stop.
    bool notified_until(Instant deadline, const StopToken& stop = {});

    bool notified(const StopToken& stop = {})
    {
        return notified_until(never(), stop);
    }

    // Takes a stored permit without waiting.
    bool try_take();

    bool ready() override;
    WaitList& wait_list() override;

private:
    std::mutex mutex_;
    bool permit_ = false;
    WaitList waiters_;
};

class Semaphore;

// One taken permit, given back when dropped (from any thread).
class SemaphorePermit
{
public:
    SemaphorePermit(SemaphorePermit&& other) noexcept;
    SemaphorePermit& operator=(SemaphorePermit&& other) noexcept;
    SemaphorePermit(const SemaphorePermit&) = delete;
    SemaphorePermit& operator=(const SemaphorePermit&) = delete;
    ~SemaphorePermit();

private:
    friend class Semaphore;

    explicit SemaphorePermit(Semaphore* owner)
        : owner_(owner)
    {}

    Semaphore* owner_;
};

// A counting semaphore. The semaphore must outlive its permits.
class Semaphore final : public Waitable
{
public:
    explicit Semaphore(std::size_t permits);

    [[nodiscard]] std::optional<SemaphorePermit> try_acquire();

    // Waits for a permit; nothing on the deadline or a stop.
    [[nodiscard]] std::optional<SemaphorePermit> acquire_until(Instant deadline, const StopToken& stop = {});

    [[nodiscard]] std::optional<SemaphorePermit> acquire(const StopToken& stop = {})
    {
        return acquire_until(never(), stop);
    }

    [[nodiscard]] std::size_t available();

    bool ready() override;
    WaitList& wait_list() override;

private:
    friend class SemaphorePermit;
    void release();

    std::mutex mutex_;
    std::size_t permits_;
    WaitList waiters_;
};

// A lock with one permit that may be held across waits and handed between
// threads, unlike a mutex (the session's login runs under one).
class OnePermitLock
{
public:
    [[nodiscard]] std::optional<SemaphorePermit> try_lock()
    {
        return semaphore_.try_acquire();
    }

    [[nodiscard]] std::optional<SemaphorePermit> lock_until(Instant deadline, const StopToken& stop = {})
    {
        return semaphore_.acquire_until(deadline, stop);
    }

    [[nodiscard]] std::optional<SemaphorePermit> lock(const StopToken& stop = {})
    {
        return semaphore_.acquire(stop);
    }

    [[nodiscard]] bool is_locked()
    {
        return semaphore_.available() == 0;
    }

private:
    Semaphore semaphore_{1};
};

} // namespace rt
