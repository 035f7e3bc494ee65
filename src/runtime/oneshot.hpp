/*
 * Passes one value between two ends that share a state through a shared_ptr each; the state's one
 * mutex guards the value and both alive flags. send() stores the value, clears sender_alive and
 * wakes the waiters, while recv_until() alternates try_recv() and wait_any() until it has a value,
 * Closed, a timeout or a stop. The other way round, the receiver's drop() clears receiver_alive
 * and wakes closed_waiters, which closed_until() waits on. Flags change under the mutex and the
 * wake follows after unlocking, so a woken thread finds the new state.
 */
#pragma once

// A one-shot reply slot. The sender answers at most once and can tell that the
// receiver is gone; the receiver learns when the sender was dropped unanswered.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/channel.hpp"
#include "runtime/wait.hpp"

namespace rt
{

namespace detail
{

template <class T>
class OneshotState final : public Waitable
{
public:
    bool ready() override
    {
        std::lock_guard lock(mutex);
        // A sender gone without an answer counts as ready too, so a waiting receiver wakes to find
        // Closed instead of sleeping on to its deadline.
        return value.has_value() || !sender_alive;
    }

    WaitList& wait_list() override
    {
        return waiters;
    }

    std::mutex mutex;
    std::optional<T> value;
    // Means that an answer may still come: send() clears it as well as the sender's drop(), so a
    // set value with this flag false is the normal answered state.
    bool sender_alive = true;
    bool receiver_alive = true;
    WaitList waiters;
    WaitList closed_waiters; // woken when the receiver goes
};

// Ready once the receiver is gone; lets a sender wait for that.
template <class T>
class OneshotClosed final : public Waitable
{
public:
    explicit OneshotClosed(OneshotState<T>& state)
        : state_(state)
    {}

    bool ready() override
    {
        std::lock_guard lock(state_.mutex);
        return !state_.receiver_alive;
    }

    WaitList& wait_list() override
    {
        return state_.closed_waiters;
    }

private:
    // Not owning: closed_until() keeps this object on its stack while the sender's own pointer
    // holds the state.
    OneshotState<T>& state_;
};

} // namespace detail

template <class T>
class OneshotReceiver;

template <class T>
class OneshotSender
{
public:
    OneshotSender(OneshotSender&&) noexcept = default;

    OneshotSender& operator=(OneshotSender&& other) noexcept
    {
        if (this != &other)
        {
            // The old slot is closed first, so its receiver sees Closed rather than waiting for an
            // answer that can no longer come.
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }

    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;

    ~OneshotSender()
    {
        drop();
    }

    // Answers once; fails (releasing the value) when the receiver is gone or
    // an answer was sent already.
    std::expected<void, SendError> send(T value)
    {
        if (!state_)
        {
            return std::unexpected(SendError{});
        }
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive)
            {
                return std::unexpected(SendError{});
            }
            // Stored under the same lock as the receiver check: a receiver's drop() either came
            // before and made this call fail, or comes later and takes the value out.
            state_->value.emplace(std::move(value));
            state_->sender_alive = false;
        }
        state_->waiters.wake_all();
        // Letting go of the state makes a second send() fail at the null check and the
        // destructor's drop() do nothing. It comes after the wake, which still needs the pointer.
        state_.reset();
        return {};
    }

    // True once the receiver has been dropped (nobody waits for the answer).
    [[nodiscard]] bool is_closed() const
    {
        if (!state_)
        {
            // Also the answer after a successful send() or a move from this sender, even if the
            // receiver still lives.
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

    // Waits until the receiver is gone; false on the deadline or a stop.
    bool closed_until(Instant deadline, const StopToken& stop = {})
    {
        if (!state_)
        {
            return true;
        }
        detail::OneshotClosed<T> closed(*state_);
        return wait_any({&closed}, deadline, stop).kind == WaitOutcome::Kind::Ready;
    }

private:
    template <class U>
    friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();

    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
        : state_(std::move(state))
    {}

    void drop()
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
        state_.reset();
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver
{
public:
    OneshotReceiver(OneshotReceiver&&) noexcept = default;

    OneshotReceiver& operator=(OneshotReceiver&& other) noexcept
    {
        if (this != &other)
        {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }

    OneshotReceiver(const OneshotReceiver&) = delete;
    OneshotReceiver& operator=(const OneshotReceiver&) = delete;

    ~OneshotReceiver()
    {
        drop();
    }

    // Empty while no answer has come; Closed once the sender went unanswered.
    [[nodiscard]] std::expected<T, TryRecvError> try_recv()
    {
        std::lock_guard lock(state_->mutex);
        // The value is looked at before sender_alive, because send() clears that flag too; the
        // other order would report a delivered answer as Closed.
        if (state_->value)
        {
            T value = std::move(*state_->value);
            // With the value gone and sender_alive false, the next call returns Closed, so an
            // answer is received once.
            state_->value.reset();
            state_->sender_alive = false;
            return value;
        }
        return std::unexpected(state_->sender_alive ? TryRecvError::Empty : TryRecvError::Closed);
    }

    [[nodiscard]] std::expected<T, RecvError> recv_until(Instant deadline, const StopToken& stop = {})
    {
        for (;;)
        {
            auto got = try_recv();
            if (got)
            {
                return std::move(*got);
            }
            if (got.error() == TryRecvError::Closed)
            {
                return std::unexpected(RecvError::Closed);
            }
            // A Ready outcome only loops back: try_recv() then tells an answer from a dropped
            // sender.
            WaitOutcome outcome = wait_any({state_.get()}, deadline, stop);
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

    [[nodiscard]] std::expected<T, RecvError> recv(const StopToken& stop = {})
    {
        return recv_until(never(), stop);
    }

    [[nodiscard]] Waitable& waitable()
    {
        return *state_;
    }

private:
    template <class U>
    friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();

    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
        : state_(std::move(state))
    {}

    void drop()
    {
        if (!state_)
        {
            return;
        }
        // Declared outside the locked block, so an unread value is destroyed after the mutex is
        // released and T's destructor never runs under it.
        std::optional<T> released;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            released.swap(state_->value);
        }
        state_->closed_waiters.wake_all();
        state_.reset();
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot()
{
    // Both ends copy this pointer, so the state lives until the later of them lets go.
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

} // namespace rt
