#include "runtime/task.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace rt
{

namespace
{

std::atomic<FailureHook> failure_hook{nullptr};

constexpr std::size_t DEFAULT_BLOCKING_THREADS = 8;

// Threads kept for the next tasks: a fight starts a few short tasks a turn,
// and a thread kept costs a wake where a new one costs its whole start.
constexpr std::size_t MAX_PARKED_THREADS = 8;
std::atomic<Clock::rep> parked_idle_timeout{
    std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(30)).count()};

// One thread of the parked set, alive from its first job until it leaves.
struct Slot
{
    std::condition_variable wake;
    std::move_only_function<void()> job;
    bool quit = false;
    std::thread thread;
};

struct ParkedThreads
{
    std::mutex mutex;
    // Most recently parked last: the warmest thread is taken first, and the
    // coldest times out.
    std::vector<Slot*> idle;
    // Threads that left by themselves, joined by the next start or at exit.
    std::vector<std::unique_ptr<Slot>> left;
    bool exiting = false;
};

ParkedThreads& parked_set();

void run_slot(Slot* slot)
{
    auto& parked = parked_set();
    std::unique_lock lock(parked.mutex, std::defer_lock);
    for (;;)
    {
        {
            auto job = std::move(slot->job);
            slot->job = nullptr;
            job();
        }
        lock.lock();
        if (parked.exiting || parked.idle.size() >= MAX_PARKED_THREADS)
        {
            break;
        }
        parked.idle.push_back(slot);
        const Clock::duration timeout(parked_idle_timeout.load(std::memory_order_relaxed));
        if (!slot->wake.wait_for(lock, timeout, [slot] { return slot->job || slot->quit; }))
        {
            std::erase(parked.idle, slot);
            break;
        }
        if (slot->quit)
        {
            // Whoever told it to quit joins it.
            return;
        }
        lock.unlock();
    }
    if (parked.exiting)
    {
        // Nobody joins after the exit's own join: let go, and kept reachable.
        slot->thread.detach();
    }
    // Kept so its thread is joined by the next start.
    parked.left.emplace_back(slot);
}

// Under the set's mutex: the threads that left, for joining outside it.
std::vector<std::unique_ptr<Slot>> take_left(ParkedThreads& parked)
{
    std::vector<std::unique_ptr<Slot>> left;
    left.swap(parked.left);
    return left;
}

void join_left(std::vector<std::unique_ptr<Slot>>& left)
{
    for (auto& slot : left)
    {
        if (slot->thread.joinable())
        {
            slot->thread.join();
        }
    }
}

// Tells the parked threads to leave and joins them, with those that left
// before; `exiting` keeps every later one from parking.
void leave_parked(bool exiting)
{
    auto& parked = parked_set();
    std::vector<std::unique_ptr<Slot>> idle;
    std::vector<std::unique_ptr<Slot>> left;
    {
        std::lock_guard lock(parked.mutex);
        parked.exiting = parked.exiting || exiting;
        for (Slot* slot : parked.idle)
        {
            slot->quit = true;
            slot->wake.notify_one();
            idle.emplace_back(slot);
        }
        parked.idle.clear();
        left = take_left(parked);
    }
    join_left(left);
    join_left(idle);
}

ParkedThreads& parked_set()
{
    // Never destroyed, as a task may end while the process exits; the parked
    // threads are told to quit and joined by the handler registered with the
    // first use.
    static ParkedThreads* const parked = [] {
        auto* made = new ParkedThreads;
        std::atexit([] { leave_parked(true); });
        return made;
    }();
    return *parked;
}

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
    // A parked thread often runs the same task again: its name stays set.
    thread_local bool named = false;
    thread_local std::string current;
    if (named && current.size() == cut && std::string_view(name).starts_with(current))
    {
        return;
    }
    named = true;
    current.assign(name, 0, cut);
    pthread_setname_np(pthread_self(), current.c_str());
}

void TaskState::finish()
{
    runner.store(std::thread::id{}, std::memory_order_release);
    {
        std::lock_guard lock(mutex);
        ended.store(true, std::memory_order_release);
    }
    done_cv.notify_all();
}

void run_on_thread(std::move_only_function<void()> job)
{
    auto& parked = parked_set();
    std::vector<std::unique_ptr<Slot>> left;
    {
        std::lock_guard lock(parked.mutex);
        left = take_left(parked);
        if (!parked.idle.empty())
        {
            Slot* taken = parked.idle.back();
            parked.idle.pop_back();
            taken->job = std::move(job);
            // Under the lock: woken by its time-out instead, the thread could
            // run the job, leave and be freed before a notify made after it.
            taken->wake.notify_one();
        }
        else
        {
            auto slot = std::make_unique<Slot>();
            slot->job = std::move(job);
            // Under the lock: a thread that leaves at once is joined only
            // after its handle is in place.
            slot->thread = std::thread(run_slot, slot.get());
            (void)slot.release(); // the thread owns it until it leaves
        }
    }
    join_left(left);
}

std::size_t parked_threads()
{
    auto& parked = parked_set();
    std::lock_guard lock(parked.mutex);
    return parked.idle.size();
}

void set_parked_idle_timeout(Clock::duration timeout)
{
    parked_idle_timeout.store(timeout.count(), std::memory_order_relaxed);
}

} // namespace detail

void Task::join()
{
    if (!state_)
    {
        return;
    }
    if (is_current_thread())
    {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), "Task::join");
    }
    {
        std::unique_lock lock(state_->mutex);
        state_->done_cv.wait(lock, [this] { return state_->ended.load(std::memory_order_acquire); });
    }
    state_.reset();
}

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

void join_parked_threads()
{
    leave_parked(false);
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
