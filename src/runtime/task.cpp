#include "runtime/task.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace rt
{

namespace
{

std::atomic<FailureHook> failure_hook{nullptr};

constexpr std::size_t DEFAULT_BLOCKING_THREADS = 8;

} // namespace

void set_failure_hook(FailureHook hook)
{
    failure_hook.store(hook);
}

void report_failure(std::string_view task, std::string_view what)
{
    if (FailureHook hook = failure_hook.load())
    {
        hook(task, what);
        return;
    }
    std::fprintf(
        stderr,
        "task %.*s failed: %.*s\n",
        static_cast<int>(task.size()),
        task.data(),
        static_cast<int>(what.size()),
        what.data());
}

namespace detail
{

void name_current_thread(const std::string& name)
{
    // Linux thread names hold 15 bytes; cut on a character boundary.
    std::size_t cut = std::min<std::size_t>(name.size(), 15);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    {
        --cut;
    }
    pthread_setname_np(pthread_self(), name.substr(0, cut).c_str());
}

} // namespace detail

namespace
{

struct HandedOver
{
    std::mutex mutex;
    std::vector<Task> tasks;
};

HandedOver& handed_over_tasks()
{
    // Never destroyed: a task can hand itself over while the process exits,
    // after the destructors of statics have run. What is here at exit is
    // joined by the handler registered with the first use.
    static HandedOver* const handed = [] {
        auto* made = new HandedOver;
        std::atexit([] { join_handed_over(); });
        return made;
    }();
    return *handed;
}

} // namespace

void detail::join_ended_hand_overs()
{
    auto& handed = handed_over_tasks();
    std::vector<Task> ended;
    {
        std::lock_guard lock(handed.mutex);
        auto moved = std::stable_partition(handed.tasks.begin(), handed.tasks.end(), [](const Task& task) {
            return !task.ended();
        });
        std::move(moved, handed.tasks.end(), std::back_inserter(ended));
        handed.tasks.erase(moved, handed.tasks.end());
    }
    // Joined outside the lock: a thread in its last steps may hand one over.
    for (Task& task : ended)
    {
        task.join();
    }
}

void hand_over(Task task)
{
    detail::join_ended_hand_overs();
    if (!task.joinable())
    {
        return;
    }
    auto& handed = handed_over_tasks();
    std::lock_guard lock(handed.mutex);
    handed.tasks.push_back(std::move(task));
}

void join_handed_over()
{
    auto& handed = handed_over_tasks();
    std::vector<Task> own;
    for (;;)
    {
        std::vector<Task> tasks;
        {
            std::lock_guard lock(handed.mutex);
            tasks.swap(handed.tasks);
        }
        if (tasks.empty())
        {
            break;
        }
        for (Task& task : tasks)
        {
            if (task.is_current_thread())
            {
                // Only another thread can join this one.
                own.push_back(std::move(task));
            }
            else
            {
                task.join();
            }
        }
    }
    std::lock_guard lock(handed.mutex);
    std::move(own.begin(), own.end(), std::back_inserter(handed.tasks));
}

std::size_t handed_over()
{
    auto& handed = handed_over_tasks();
    std::lock_guard lock(handed.mutex);
    return handed.tasks.size();
}

BlockingPool::BlockingPool(std::size_t threads, std::string name)
    : name_(std::move(name))
{
    threads = std::max<std::size_t>(threads, 1);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
    {
        workers_.emplace_back([this] {
            detail::name_current_thread(name_);
            work();
        });
    }
}

BlockingPool::~BlockingPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (std::thread& worker : workers_)
    {
        worker.join();
    }
}

void BlockingPool::work()
{
    for (;;)
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
        {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        try
        {
            job();
        }
        catch (const std::exception& e)
        {
            report_failure(name_, e.what());
        }
        catch (...)
        {
            report_failure(name_, "unknown exception");
        }
    }
}

BlockingPool& default_blocking_pool()
{
    static BlockingPool pool(DEFAULT_BLOCKING_THREADS);
    return pool;
}

} // namespace rt
