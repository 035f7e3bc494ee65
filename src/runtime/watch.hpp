#pragma once

// A watch channel: the latest value, and per receiver a flag saying whether it
// has changed since that receiver last looked. Configuration reaches the
// drivers this way.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include "runtime/channel.hpp"
#include "runtime/wait.hpp"

namespace rt
{

namespace detail
{

template <class T>
struct WatchState
{
    explicit WatchState(T initial)
        : value(std::move(initial))
    {}

    std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool sender_alive = true;
    std::size_t receivers = 0;
    WaitList waiters;
};

} // namespace detail

template <class T>
class WatchReceiver;

template <class T>
class WatchSender
{
public:
    WatchSender(WatchSender&&) noexcept = default;
    WatchSender& operator=(WatchSender&&) noexcept = default;
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;

    ~WatchSender()
    {
        if (!state_)
        {
            return;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_alive = false;
        }
        state_->waiters.wake_all();
    }

    // Stores the value and marks it changed for every receiver. Fails when no
    // receiver is left (the value is stored all the same).
    std::expected<void, SendError> send(T value)
    {
        bool any = false;
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
            ++state_->version;
            any = state_->receivers > 0;
        }
        state_->waiters.wake_all();
        if (!any)
        {
            return std::unexpected(SendError{});
        }
        return {};
    }

    // Stores the value only when it differs from the current one; an equal value
    // wakes nobody. True when it changed.
    bool send_if_changed(T value)
    {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value == value)
            {
                return false;
            }
            state_->value = std::move(value);
            ++state_->version;
        }
        state_->waiters.wake_all();
        return true;
    }

    [[nodiscard]] T borrow() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    [[nodiscard]] std::size_t receiver_count() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

    [[nodiscard]] WatchReceiver<T> subscribe() const
    {
        return WatchReceiver<T>(state_);
    }

private:
    template <class U>
    friend std::pair<WatchSender<U>, WatchReceiver<U>> watch_channel(U initial);

    explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state)
        : state_(std::move(state))
    {}

    std::shared_ptr<detail::WatchState<T>> state_;
};

template <class T>
class WatchReceiver final : public Waitable
{
public:
    WatchReceiver(const WatchReceiver& other)
        : WatchReceiver(other.state_, other.seen_)
    {}

    WatchReceiver& operator=(const WatchReceiver&) = delete;

    ~WatchReceiver() override
    {
        std::lock_guard lock(state_->mutex);
        --state_->receivers;
    }

    // The current value, without marking it seen.
    [[nodiscard]] T borrow() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // The current value, marked seen.
    [[nodiscard]] T borrow_and_update()
    {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }

    [[nodiscard]] bool has_changed() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->version != seen_;
    }

    // Waits for a value this receiver has not seen; Closed when the sender is
    // gone with nothing new. Marks the new value seen.
    [[nodiscard]] std::expected<void, RecvError> changed_until(Instant deadline, const StopToken& stop = {})
    {
        for (;;)
        {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->version != seen_)
                {
                    seen_ = state_->version;
                    return {};
                }
                if (!state_->sender_alive)
                {
                    return std::unexpected(RecvError::Closed);
                }
            }
            WaitOutcome outcome = wait_any({this}, deadline, stop);
            if (outcome.kind == WaitOutcome::Kind::Deadline)
            {
                return std::unexpected(RecvError::Timeout);
            }
            if (outcome.kind == WaitOutcome::Kind::Stopped)
            {
                return std::unexpected(RecvError::Stopped);
            }
        }
    }

    [[nodiscard]] std::expected<void, RecvError> changed(const StopToken& stop = {})
    {
        return changed_until(never(), stop);
    }

    // For `Select`: ready while a change is unseen or the sender is gone.
    bool ready() override
    {
        std::lock_guard lock(state_->mutex);
        return state_->version != seen_ || !state_->sender_alive;
    }

    WaitList& wait_list() override
    {
        return state_->waiters;
    }

private:
    friend class WatchSender<T>;
    template <class U>
    friend std::pair<WatchSender<U>, WatchReceiver<U>> watch_channel(U initial);

    explicit WatchReceiver(std::shared_ptr<detail::WatchState<T>> state)
        : state_(std::move(state))
    {
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
        seen_ = state_->version;
    }

    WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
        : state_(std::move(state))
        , seen_(seen)
    {
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
    }

    std::shared_ptr<detail::WatchState<T>> state_;
    std::uint64_t seen_ = 0;
};

// The first value counts as seen by the first receiver.
template <class T>
[[nodiscard]] std::pair<WatchSender<T>, WatchReceiver<T>> watch_channel(T initial)
{
    auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
    return {WatchSender<T>(state), WatchReceiver<T>(state)};
}

} // namespace rt
