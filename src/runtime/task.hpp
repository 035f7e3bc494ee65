#pragma once

// Tasks: each long-lived task runs on its own named thread (a parked one when
// a task has ended lately); blocking jobs (file work, key derivation) run on a
// bounded worker pool and answer by one-shot.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"

namespace rt
{

// Called with the task's name and the error text when a task or a blocking job
// ends by an exception. Set once at start-up, before any task runs.
using FailureHook = void (*)(std::string_view task, std::string_view what);
void set_failure_hook(FailureHook hook);
void report_failure(std::string_view task, std::string_view what);

namespace detail
{
// What a task's handle and its thread share.
struct TaskState
{
    std::mutex mutex;
    std::condition_variable done_cv;
    // Set, under `mutex`, once the task's function and what it held are gone.
    std::atomic<bool> ended{false};
    // The thread running the function, until it has returned.
    std::atomic<std::thread::id> runner{};
    StopSource stop;

    void finish();
};

// Runs `job` on a parked thread, or on a new one when none is parked. A thread
// goes back to the parked set once its job has returned, and leaves it after
// an idle while.
void run_on_thread(std::move_only_function<void()> job);
// Threads parked now, and how long one waits for a job before it leaves.
[[nodiscard]] std::size_t parked_threads();
void set_parked_idle_timeout(Clock::duration timeout);
} // namespace detail

// A running task. Dropping the handle asks the task to stop and joins it.
// A handle that ends up owned by its own thread (the task dropped the last
// owner of what holds it) goes to `hand_over`, which joins it later.
//
// Joining waits for the task's function to return and what it held to go;
// the thread itself may already run the next task.
class Task
{
public:
    Task() = default;

    explicit Task(std::shared_ptr<detail::TaskState> state)
        : state_(std::move(state))
    {}

    Task(Task&&) noexcept = default;

    Task& operator=(Task&& other) noexcept
    {
        if (this != &other)
        {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }

    ~Task()
    {
        release();
    }

    void request_stop()
    {
        if (state_)
        {
            state_->stop.request_stop();
        }
    }

    // From the task's own thread it throws, as joining a thread there does.
    void join();

    [[nodiscard]] bool joinable() const
    {
        return state_ != nullptr;
    }

    // True once the task's function has returned: a join then does not wait.
    [[nodiscard]] bool ended() const
    {
        return state_ && state_->ended.load(std::memory_order_acquire);
    }

    // Whether the calling thread is running this task.
    [[nodiscard]] bool is_current_thread() const
    {
        return state_ && state_->runner.load(std::memory_order_acquire) == std::this_thread::get_id();
    }

    [[nodiscard]] StopToken stop_token() const
    {
        return state_ ? state_->stop.get_token() : StopToken{};
    }

private:
    void release()
    {
        if (state_)
        {
            request_stop();
            join();
        }
    }

    std::shared_ptr<detail::TaskState> state_;
};

// The process's joiner of last resort, for a task whose handle its own thread
// holds and so cannot join: the handle is kept here and joined by the next
// thread that hands one over or starts a task after it has ended, by
// `join_handed_over`, or at the latest when the process exits.
//
// Thread: any.
void hand_over(Task task);
// Joins every handle handed over, waiting for those still running.
void join_handed_over();
// Tells the threads parked for later tasks to leave and joins them, so that
// the process runs no thread it has no task for.
void join_parked_threads();
// Handles handed over and not yet joined.
[[nodiscard]] std::size_t handed_over();

namespace detail
{
void name_current_thread(const std::string& name);
// Joins the handed-over handles whose tasks have ended; waits for none.
void join_ended_hand_overs();
} // namespace detail

// Runs `fn` on a thread named `name` (the system keeps its first 15 bytes).
// `fn` takes the task's stop token, or nothing.
template <class F>
[[nodiscard]] Task spawn(std::string name, F fn)
{
    detail::join_ended_hand_overs();
    auto state = std::make_shared<detail::TaskState>();
    StopToken stop = state->stop.get_token();
    detail::run_on_thread([name = std::move(name), fn = std::move(fn), state, stop = std::move(stop)]() mutable {
        detail::name_current_thread(name);
        state->runner.store(std::this_thread::get_id(), std::memory_order_release);
        {
            // The function and what it holds go before the task counts as ended.
            auto body = std::move(fn);
            try
            {
                if constexpr (std::is_invocable_v<F&, StopToken>)
                {
                    body(stop);
                }
                else
                {
                    body();
                }
            }
            catch (const std::exception& e)
            {
                report_failure(name, e.what());
            }
            catch (...)
            {
                report_failure(name, "unknown exception");
            }
        }
        state->finish();
    });
    return Task(std::move(state));
}

// The result a blocking job of type `F` answers with (void becomes monostate).
template <class F>
using BlockingResult =
    std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate, std::invoke_result_t<F&>>;

// A fixed set of worker threads for blocking jobs. A job that throws leaves its
// reply unanswered, so the waiting side sees its sender dropped.
class BlockingPool
{
public:
    explicit BlockingPool(std::size_t threads, std::string name = "blocking");
    // Runs the jobs already queued, then joins the workers.
    ~BlockingPool();

    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    template <class F>
    [[nodiscard]] OneshotReceiver<BlockingResult<F>> spawn(F fn)
    {
        auto [tx, rx] = oneshot<BlockingResult<F>>();
        submit([fn = std::move(fn), tx = std::move(tx)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            {
                fn();
                (void)tx.send(std::monostate{});
            }
            else
            {
                (void)tx.send(fn());
            }
        });
        return std::move(rx);
    }

    [[nodiscard]] std::size_t threads() const
    {
        return workers_.size();
    }

private:
    // A move-only job; std::function needs copyable callables.
    class Job
    {
    public:
        template <class F>
        explicit Job(F fn)
            : impl_(std::make_unique<Impl<F>>(std::move(fn)))
        {}

        void operator()()
        {
            impl_->run();
        }

    private:
        struct Base
        {
            virtual ~Base() = default;
            virtual void run() = 0;
        };

        template <class F>
        struct Impl final : Base
        {
            explicit Impl(F f)
                : fn(std::move(f))
            {}

            void run() override
            {
                fn();
            }

            F fn;
        };

        std::unique_ptr<Base> impl_;
    };

    template <class F>
    void submit(F fn)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.emplace_back(std::move(fn));
        }
        cv_.notify_one();
    }

    void work();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The process's pool for blocking jobs.
BlockingPool& default_blocking_pool();

template <class F>
[[nodiscard]] OneshotReceiver<BlockingResult<F>> spawn_blocking(F fn)
{
    return default_blocking_pool().spawn(std::move(fn));
}

} // namespace rt
