#pragma once

// The unbounded multi-producer, single-consumer channel that feeds every task.
// Senders are cheap copies addressing one queue; the one receiver is move-only.
// The channel closes when the receiver is dropped (every later send fails and
// releases its message at once) or when the last sender is dropped (the
// receiver drains what is queued, then sees the close).

#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "runtime/wait.hpp"

namespace rt
{

// The error of a send into a closed channel; the message was released.
struct SendError
{
    [[nodiscard]] static constexpr std::string_view text()
    {
        return "channel closed";
    }
};

enum class RecvError
{
    Closed,  // every sender is gone and nothing is queued
    Timeout, // the deadline passed first
    Stopped, // the stop token was requested first
};

enum class TryRecvError
{
    Empty,
    Closed,
};

[[nodiscard]] constexpr std::string_view to_text(RecvError e)
{
    switch (e)
    {
        case RecvError::Closed:
            return "channel closed";
        case RecvError::Timeout:
            return "timed out";
        case RecvError::Stopped:
            return "stopped";
    }
    return "";
}

namespace detail
{

template <class T>
class ChannelState final : public Waitable
{
public:
    bool ready() override
    {
        std::lock_guard lock(mutex);
        return !queue.empty() || senders == 0;
    }

    WaitList& wait_list() override
    {
        return waiters;
    }

    std::mutex mutex;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
    WaitList waiters;
};

} // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender
{
public:
    Sender(const Sender& other)
        : state_(other.state_)
    {
        if (state_)
        {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }

    Sender(Sender&& other) noexcept
        : state_(std::move(other.state_))
    {}

    Sender& operator=(Sender other) noexcept
    {
        std::swap(state_, other.state_);
        return *this;
    }

    ~Sender()
    {
        if (!state_)
        {
            return;
        }
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last)
        {
            state_->waiters.wake_all();
        }
    }

    // Appends the message and wakes the receiver; never waits. On a closed
    // channel the message is released and the error returned.
    std::expected<void, SendError> send(T message) const
    {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive)
            {
                return std::unexpected(SendError{});
            }
            state_->queue.push_back(std::move(message));
        }
        state_->waiters.wake_all();
        return {};
    }

    // True once the receiver has been dropped.
    [[nodiscard]] bool is_closed() const
    {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state))
    {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver
{
public:
    Receiver(Receiver&&) noexcept = default;

    Receiver& operator=(Receiver&& other) noexcept
    {
        if (this != &other)
        {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }

    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    ~Receiver()
    {
        close();
    }

    [[nodiscard]] std::expected<T, TryRecvError> try_recv()
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->queue.empty())
        {
            T message = std::move(state_->queue.front());
            state_->queue.pop_front();
            return message;
        }
        return std::unexpected(state_->senders == 0 ? TryRecvError::Closed : TryRecvError::Empty);
    }

    // Waits for the next message until the deadline or the stop token.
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

    // For `Select`: ready while a message is queued or the channel is closed.
    [[nodiscard]] Waitable& waitable()
    {
        return *state_;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(std::move(state))
    {}

    void close()
    {
        if (!state_)
        {
            return;
        }
        std::deque<T> released;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            released.swap(state_->queue);
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
[[nodiscard]] std::pair<Sender<T>, Receiver<T>> unbounded_channel()
{
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace rt
