#pragma once

// The unbounded multi-producer, single-consumer channel that feeds every task.
// Senders are cheap copies addressing one queue; the one receiver is move-only.
// The channel closes when the receiver is dropped (every later send fails and
// releases its message at once) or when the last sender is dropped (the
// receiver drains what is queued, then sees the close).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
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

inline constexpr std::size_t CACHE_LINE = 64;

template <class T>
class ChannelState final : public Waitable
{
public:
    // Called on the receiver's thread (a `Select` of its own), like `taken`.
    bool ready() override
    {
        if (!taken.empty())
        {
            return true;
        }
        std::lock_guard lock(mutex);
        return !queue.empty() || senders == 0;
    }

    WaitList& wait_list() override
    {
        return waiters;
    }

    // Wakes the receiver of `recv` itself, under `mutex`; a `Select` waits
    // through `waiters` instead. Only the first change after the receiver
    // went to sleep notifies it: the flag is cleared with that notify, and
    // the receiver looks at everything queued once it runs.
    void wake_receiver(std::unique_lock<std::mutex>& lock)
    {
        const bool waiting = receiver_waiting;
        receiver_waiting = false;
        lock.unlock();
        if (waiting)
        {
            receiver_cv.notify_one();
        }
        waiters.wake_all();
    }

    std::mutex mutex;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
    bool receiver_waiting = false;
    std::condition_variable receiver_cv;
    WaitList waiters;
    // What the receiver took from `queue` in one go, oldest first: touched
    // only by the receiver, without the lock, so a run of messages costs
    // the receiver one lock rather than one each. On a cache line of its
    // own, so that handing them out does not pull the senders' line away.
    alignas(CACHE_LINE) std::deque<T> taken;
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
        std::unique_lock lock(state_->mutex);
        if (--state_->senders == 0)
        {
            state_->wake_receiver(lock);
        }
    }

    // Appends the message and wakes the receiver; never waits. On a closed
    // channel the message is released and the error returned.
    std::expected<void, SendError> send(T message) const
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive)
        {
            lock.unlock();
            return std::unexpected(SendError{});
        }
        state_->queue.push_back(std::move(message));
        state_->wake_receiver(lock);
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
        auto& state = *state_;
        if (state.taken.empty())
        {
            std::lock_guard lock(state.mutex);
            if (state.queue.empty())
            {
                return std::unexpected(state.senders == 0 ? TryRecvError::Closed : TryRecvError::Empty);
            }
            state.taken.swap(state.queue);
        }
        return take_front(state);
    }

    // Waits for the next message until the deadline or the stop token.
    [[nodiscard]] std::expected<T, RecvError> recv_until(Instant deadline, const StopToken& stop = {})
    {
        auto& state = *state_;
        if (!state.taken.empty())
        {
            return take_front(state);
        }
        // Registered only once a wait is due, and never under the lock: a
        // token stopped already runs the callback at once.
        std::optional<std::stop_callback<StopWake>> on_stop;
        std::unique_lock lock(state.mutex);
        for (;;)
        {
            if (!state.queue.empty())
            {
                state.taken.swap(state.queue);
                lock.unlock();
                return take_front(state);
            }
            if (state.senders == 0)
            {
                return std::unexpected(RecvError::Closed);
            }
            if (stop.stop_requested())
            {
                return std::unexpected(RecvError::Stopped);
            }
            if (deadline != never() && Clock::now() >= deadline)
            {
                return std::unexpected(RecvError::Timeout);
            }
            if (stop.stop_possible() && !on_stop)
            {
                lock.unlock();
                on_stop.emplace(stop, StopWake{&state});
                lock.lock();
                continue;
            }
            state.receiver_waiting = true;
            if (deadline == never())
            {
                state.receiver_cv.wait(lock);
            }
            else
            {
                (void)state.receiver_cv.wait_until(lock, deadline);
            }
            state.receiver_waiting = false;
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
    static T take_front(detail::ChannelState<T>& state)
    {
        T message = std::move(state.taken.front());
        state.taken.pop_front();
        return message;
    }

    struct StopWake
    {
        detail::ChannelState<T>* state;

        void operator()() const
        {
            std::lock_guard lock(state->mutex);
            state->receiver_cv.notify_one();
        }
    };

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
        std::deque<T> taken;
        taken.swap(state_->taken);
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
