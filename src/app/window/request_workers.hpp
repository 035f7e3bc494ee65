#pragma once

// The engine tasks that serve the content origin's requests, kept and reused
// so that a request costs no thread start and join of its own.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/tasks/runtime.hpp"

namespace keldmark_lib::window::request_workers
{

// The name of every worker's task.
inline constexpr std::string_view WORKER_TASK_NAME = "kd-proxy";
// A worker left without a request this long ends.
inline constexpr std::chrono::seconds IDLE_TIMEOUT{30};
// At most this many workers wait for a request; one that falls idle beside
// as many ends.
inline constexpr std::size_t MAX_IDLE_WORKERS = 8;

struct Options
{
    std::chrono::milliseconds idle_timeout = IDLE_TIMEOUT;
    std::size_t max_idle = MAX_IDLE_WORKERS;
};

// One request: runs once on a worker's thread. What it holds goes as soon as
// it has run (or is dropped), never later.
using Request = std::move_only_function<void()>;

// Runs each request on a task of `runtime`: an idle worker takes it when one
// waits, otherwise one more worker is started for it, so a request never
// waits for another, however long that one takes (there is no cap on busy
// workers). A request that throws is logged and its worker goes on.
//
// Workers wait on the runtime's stop token: a stop ends the idle ones at
// once, so `stop_and_join` joins them with the other tasks, and a busy one
// ends after its request. A request submitted after the stop is dropped
// without running. Dropping the set ends its idle workers; busy ones finish
// their request first.
//
// Thread: any; `submit` may be called from several threads at once.
class RequestWorkers
{
public:
    explicit RequestWorkers(std::shared_ptr<rozuz_ovezoz::tasks::runtime::TaskRuntime> runtime, Options options = {});
    ~RequestWorkers();
    RequestWorkers(const RequestWorkers&) = delete;
    RequestWorkers& operator=(const RequestWorkers&) = delete;

    void submit(Request request);

    // Workers waiting for a request now.
    [[nodiscard]] std::size_t idle() const;

private:
    struct State;
    std::shared_ptr<rozuz_ovezoz::tasks::runtime::TaskRuntime> runtime_;
    // Shared with the workers, which outlive the set until they notice it is gone.
    std::shared_ptr<State> state_;
};

} // namespace keldmark_lib::window::request_workers
