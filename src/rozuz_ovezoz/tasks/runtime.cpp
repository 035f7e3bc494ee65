#include "rozuz_ovezoz/tasks/runtime.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "common/log.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::tasks::runtime
{

namespace
{

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::engine";

} // namespace

struct TaskRuntime::Tasks
{
    struct Entry
    {
        std::string name;
        rt::Task task;
        bool done = false;
    };

    std::mutex mutex;
    std::condition_variable ended;
    rt::StopSource stop;
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, Entry> entries;

    void finish(std::uint64_t id)
    {
        std::lock_guard lock(mutex);
        if (auto found = entries.find(id); found != entries.end())
        {
            found->second.done = true;
        }
        ended.notify_all();
    }

    // Under `mutex`. A done task has nothing left to run but its return.
    void join_finished()
    {
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->second.done)
            {
                it->second.task.join();
                it = entries.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
};

TaskRuntime::TaskRuntime()
    : tasks_(std::make_shared<Tasks>())
{}

TaskRuntime::~TaskRuntime()
{
    std::map<std::uint64_t, Tasks::Entry> entries;
    {
        std::lock_guard lock(tasks_->mutex);
        tasks_->stop.request_stop();
        entries.swap(tasks_->entries);
    }
    // Joined outside the lock: an ending task marks itself done under it.
    for (auto& [id, entry] : entries)
    {
        if (entry.task.is_current_thread())
        {
            // This task dropped the runtime's last owner; its own thread
            // cannot join it, so the join goes to whoever comes after.
            rt::hand_over(std::move(entry.task));
        }
        else
        {
            entry.task.join();
        }
    }
}

void TaskRuntime::spawn(std::string name, std::move_only_function<void()> body)
{
    std::lock_guard lock(tasks_->mutex);
    if (tasks_->stop.stop_requested())
    {
        common::log::warn(LOG_TARGET, "engine stopping: task {} not started", name);
        return;
    }
    tasks_->join_finished();
    const std::uint64_t id = tasks_->next_id++;
    auto task = rt::spawn(name, [tasks = tasks_, id, body = std::move(body)]() mutable {
        // The body and what it holds go before the task counts as ended.
        struct Finish
        {
            std::shared_ptr<Tasks> tasks;
            std::uint64_t id;
            ~Finish()
            {
                tasks->finish(id);
            }
        } finish{tasks, id};
        auto run = std::move(body);
        run();
    });
    tasks_->entries.emplace(id, Tasks::Entry{.name = std::move(name), .task = std::move(task), .done = false});
}

rt::StopToken TaskRuntime::stop_token() const
{
    return tasks_->stop.get_token();
}

std::vector<std::string> TaskRuntime::stop_and_join(rt::Instant deadline)
{
    std::unique_lock lock(tasks_->mutex);
    tasks_->stop.request_stop();
    auto all_done = [this] {
        for (const auto& [id, entry] : tasks_->entries)
        {
            if (!entry.done)
            {
                return false;
            }
        }
        return true;
    };
    (void)tasks_->ended.wait_until(lock, deadline, all_done);
    tasks_->join_finished();
    // The others stay listed: each is joined as it ends, at the latest when
    // the runtime goes.
    std::vector<std::string> left;
    for (const auto& [id, entry] : tasks_->entries)
    {
        left.push_back(entry.name);
    }
    return left;
}

std::size_t TaskRuntime::running() const
{
    std::lock_guard lock(tasks_->mutex);
    std::size_t count = 0;
    for (const auto& [id, entry] : tasks_->entries)
    {
        count += entry.done ? 0 : 1;
    }
    return count;
}

} // namespace rozuz_ovezoz::tasks::runtime
