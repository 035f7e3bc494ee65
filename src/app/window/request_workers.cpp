#include "app/window/request_workers.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/tasks/loop.hpp"
#include "runtime/wait.hpp"

namespace keldmark_lib::window::request_workers
{

namespace
{

constexpr std::string_view LOG_TARGET = "keldmark_lib";

} // namespace

struct RequestWorkers::State
{
    // An idle worker's place, on its own stack: the request handed to it and
    // its wake-up. Listed in `idle` only while the worker waits in it.
    struct Place
    {
        Request request;
        std::condition_variable_any wake;
    };

    Options options;
    rt::StopToken stop;
    mutable std::mutex mutex;
    // The most recently idle last: it is handed the next request, so the
    // longest idle ones run out their time and end.
    std::vector<Place*> idle;
    bool closed = false;

    // A worker's loop: its first request, then each one handed to it while it waits.
    void work(Request request);
};

void RequestWorkers::State::work(Request request)
{
    for (;;)
    {
        rozuz_ovezoz::tasks::loop::guarded(LOG_TARGET, WORKER_TASK_NAME, request);
        // Its responder goes now, not when the worker next wakes.
        request = nullptr;

        std::unique_lock lock(mutex);
        if (closed || stop.stop_requested() || idle.size() >= options.max_idle)
        {
            return;
        }
        Place place;
        idle.push_back(&place);
        const auto deadline = rt::Clock::now() + options.idle_timeout;
        (void)place.wake.wait_until(lock, stop, deadline, [&] { return place.request || closed; });
        if (!place.request)
        {
            // Timed out, stopped or closed: nobody took the place.
            idle.erase(std::find(idle.begin(), idle.end(), &place));
            return;
        }
        request = std::move(place.request);
        if (stop.stop_requested())
        {
            // Handed over as the stop came: dropped, outside the lock.
            lock.unlock();
            return;
        }
    }
}

RequestWorkers::RequestWorkers(std::shared_ptr<rozuz_ovezoz::tasks::runtime::TaskRuntime> runtime, Options options)
    : runtime_(std::move(runtime))
    , state_(std::make_shared<State>())
{
    state_->options = options;
    state_->stop = runtime_->stop_token();
}

RequestWorkers::~RequestWorkers()
{
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    for (State::Place* place : state_->idle)
    {
        place->wake.notify_one();
    }
}

void RequestWorkers::submit(Request request)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stop.stop_requested())
        {
            return;
        }
        if (!state_->idle.empty())
        {
            // The place stays alive while the lock is held: its worker needs
            // the lock to leave its wait.
            State::Place* place = state_->idle.back();
            state_->idle.pop_back();
            place->request = std::move(request);
            place->wake.notify_one();
            return;
        }
    }
    runtime_->spawn(std::string(WORKER_TASK_NAME), [state = state_, request = std::move(request)]() mutable {
        state->work(std::move(request));
    });
}

std::size_t RequestWorkers::idle() const
{
    std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

} // namespace keldmark_lib::window::request_workers
