#pragma once

// Shared helpers of the engine: named lock slots with poison recovery, and the
// lock files that keep two running copies of the program apart.
//
// A slot is a lock and the value it guards. Its name is written at each lock
// site (a dotted `area.field`, a type name, or a plain word) and is what a
// takeover of a poisoned slot is logged with. A holder that leaves its section
// by an exception poisons the slot; later takers log the takeover and go on
// with the value as it was left. Taking a slot never fails and never times out.

#include <atomic>
#include <chrono>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system/file_lock.hpp"

namespace rozuz_ovezoz::locks
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::util";

namespace detail
{

// "<name> mutex poisoned; recovering" / "<name> rwlock poisoned; recovering"
void warn_mutex_poisoned(std::string_view name);
void warn_rwlock_poisoned(std::string_view name);

// Poisons on release when an exception began unwinding after the take; a guard
// taken while the thread was already unwinding does not poison by that alone.
class PoisonOnUnwind
{
public:
    explicit PoisonOnUnwind(std::atomic<bool>& mark)
        : mark_(&mark)
        , unwinding_at_take_(std::uncaught_exceptions())
    {}

    PoisonOnUnwind(PoisonOnUnwind&& other) noexcept
        : mark_(std::exchange(other.mark_, nullptr))
        , unwinding_at_take_(other.unwinding_at_take_)
    {}

    PoisonOnUnwind(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(PoisonOnUnwind&&) = delete;

    ~PoisonOnUnwind()
    {
        if (mark_ != nullptr && std::uncaught_exceptions() > unwinding_at_take_)
        {
            mark_->store(true, std::memory_order_release);
        }
    }

private:
    std::atomic<bool>* mark_;
    int unwinding_at_take_;
};

} // namespace detail

namespace detail
{

// Access to a slot's value until dropped; `V` is const for shared readers.
// Member order matters: the poison mark is set before the lock is released.
// Made only by lock_named, read_named and write_named.
template <class Lock, class V>
class SlotGuard
{
public:
    SlotGuard(Lock lock, std::atomic<bool>& mark, V& value)
        : lock_(std::move(lock))
        , poison_(mark)
        , value_(&value)
    {}

    SlotGuard(SlotGuard&&) noexcept = default;

    V& operator*() const
    {
        return *value_;
    }

    V* operator->() const
    {
        return value_;
    }

private:
    Lock lock_;
    PoisonOnUnwind poison_;
    V* value_;
};

} // namespace detail

// Exclusive access to a mutex slot's value.
template <class T>
using MutexGuard = detail::SlotGuard<std::unique_lock<std::mutex>, T>;

// Shared access to a reader-writer slot's value.
template <class T>
using ReadGuard = detail::SlotGuard<std::shared_lock<std::shared_mutex>, const T>;

// Exclusive access to a reader-writer slot's value.
template <class T>
using WriteGuard = detail::SlotGuard<std::unique_lock<std::shared_mutex>, T>;

// A mutex slot. Lives as long as the record that holds it; any thread.
template <class T>
class Mutex
{
public:
    Mutex() = default;

    explicit Mutex(T value)
        : value_(std::move(value))
    {}

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    [[nodiscard]] bool is_poisoned() const
    {
        return poisoned_.load(std::memory_order_acquire);
    }

private:
    template <class U>
    friend MutexGuard<U> lock_named(Mutex<U>& slot, std::string_view name);

    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

// A reader-writer slot: many readers of a published value, one owner writing it.
template <class T>
class RwLock
{
public:
    RwLock() = default;

    explicit RwLock(T value)
        : value_(std::move(value))
    {}

    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    [[nodiscard]] bool is_poisoned() const
    {
        return poisoned_.load(std::memory_order_acquire);
    }

private:
    template <class U>
    friend ReadGuard<U> read_named(const RwLock<U>& slot, std::string_view name);
    template <class U>
    friend WriteGuard<U> write_named(RwLock<U>& slot, std::string_view name);

    mutable std::shared_mutex mutex_;
    mutable std::atomic<bool> poisoned_{false};
    T value_{};
};

// Blocks until the slot is free and takes it, a poisoned one included.
template <class T>
[[nodiscard]] MutexGuard<T> lock_named(Mutex<T>& slot, std::string_view name)
{
    std::unique_lock lock(slot.mutex_);
    if (slot.is_poisoned())
    {
        detail::warn_mutex_poisoned(name);
    }
    return MutexGuard<T>(std::move(lock), slot.poisoned_, slot.value_);
}

// Blocks while a writer holds the slot; readers share it.
template <class T>
[[nodiscard]] ReadGuard<T> read_named(const RwLock<T>& slot, std::string_view name)
{
    std::shared_lock lock(slot.mutex_);
    if (slot.is_poisoned())
    {
        detail::warn_rwlock_poisoned(name);
    }
    return ReadGuard<T>(std::move(lock), slot.poisoned_, slot.value_);
}

// Blocks until no reader and no writer holds the slot.
template <class T>
[[nodiscard]] WriteGuard<T> write_named(RwLock<T>& slot, std::string_view name)
{
    std::unique_lock lock(slot.mutex_);
    if (slot.is_poisoned())
    {
        detail::warn_rwlock_poisoned(name);
    }
    return WriteGuard<T>(std::move(lock), slot.poisoned_, slot.value_);
}

struct LockFileError
{
    // "lock \"<path>\": <system error>" or "lock \"<path>\": held by another copy",
    // the path quoted with quotes and backslashes escaped
    std::string text;
};

// How long a contended lock file is retried, and how often.
inline constexpr std::chrono::seconds LOCK_FILE_DEADLINE{5};
inline constexpr std::chrono::milliseconds LOCK_FILE_RETRY{10};

// Opens (creating it and its folders when missing, never truncating) and locks
// the lock file; the returned handle holds the lock until dropped. Under
// contention it retries until the deadline, blocking the calling thread.
[[nodiscard]] std::expected<platform::system::file_lock::LockFile, LockFileError> lock_file_with_deadline(
    const std::filesystem::path& path);

} // namespace rozuz_ovezoz::locks
