#pragma once

// Tasks: each long-lived task runs on its own named thread; blocking jobs (file
// work, key derivation) run on a bounded worker pool and answer by one-shot.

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

// A running task. Dropping the handle asks the task to stop and joins it.
// A handle that ends up owned by its own thread (the task dropped the last
// owner of what holds it) goes to `hand_over`, which joins it later.
class Task
{
public:
    Task() = default;

    // `ended`, when given, is set as the thread's function returns.
    explicit Task(std::jthread thread, std::shared_ptr<std::atomic<bool>> ended = nullptr)
        : thread_(std::move(thread))
        , ended_(std::move(ended))
    {}

    void request_stop()
    {
        thread_.request_stop();
    }

    void join()
    {
        if (thread_.joinable())
        {
            thread_.join();
        }
    }

    [[nodiscard]] bool joinable() const
    {
        return thread_.joinable();
    }

    // True once the task's function has returned: a join then waits only for
    // the thread's own exit. A handle built without the flag never says so.
    [[nodiscard]] bool ended() const
    {
        return ended_ && ended_->load(std::memory_order_acquire);
    }

    // Whether the calling thread is this task's own.
    [[nodiscard]] bool is_current_thread() const
    {
        return thread_.get_id() == std::this_thread::get_id();
    }

    [[nodiscard]] StopToken stop_token() const
    {
        return thread_.get_stop_token();
    }

private:
    std::jthread thread_;
    std::shared_ptr<std::atomic<bool>> ended_;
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
// Handles handed over and not yet joined.
[[nodiscard]] std::size_t handed_over();

namespace detail
{
void name_current_thread(const std::string& name);
// Joins the handed-over handles whose tasks have ended; waits for none.
void join_ended_hand_overs();
} // namespace detail

// Runs `fn` on a new thread named `name` (the system keeps its first 15 bytes).
// `fn` takes the task's stop token, or nothing.
template <class F>
[[nodiscard]] Task spawn(std::string name, F fn)
{
    detail::join_ended_hand_overs();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The thread's own copy, made before the handle takes the flag.
    std::shared_ptr<std::atomic<bool>> own_flag = ended;
    return Task(
        std::jthread(
            [name = std::move(name), fn = std::move(fn), own_flag = std::move(own_flag)](StopToken stop) mutable {
                detail::name_current_thread(name);
                struct MarkEnded
                {
                    std::atomic<bool>& flag;
                    ~MarkEnded()
                    {
                        flag.store(true, std::memory_order_release);
                    }
                } mark{*own_flag};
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
            }),
        std::move(ended));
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
