#pragma once

// Tasks: each long-lived task runs on its own named thread; blocking jobs (file
// work, key derivation) run on a bounded worker pool and answer by one-shot.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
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

// A running task. Dropping the handle asks the task to stop and joins it;
// `detach` lets it run on alone.
class Task
{
public:
    Task() = default;

    explicit Task(std::jthread thread)
        : thread_(std::move(thread))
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

    void detach()
    {
        if (thread_.joinable())
        {
            thread_.detach();
        }
    }

    [[nodiscard]] bool joinable() const
    {
        return thread_.joinable();
    }

    [[nodiscard]] StopToken stop_token() const
    {
        return thread_.get_stop_token();
    }

private:
    std::jthread thread_;
};

namespace detail
{
void name_current_thread(const std::string& name);
} // namespace detail

// Runs `fn` on a new thread named `name` (the system keeps its first 15 bytes).
// `fn` takes the task's stop token, or nothing.
template <class F>
[[nodiscard]] Task spawn(std::string name, F fn)
{
    return Task(std::jthread([name = std::move(name), fn = std::move(fn)](StopToken stop) mutable {
        detail::name_current_thread(name);
        try
        {
            if constexpr (std::is_invocable_v<F&, StopToken>)
            {
                fn(stop);
            }
            else
            {
                fn();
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
    }));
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
