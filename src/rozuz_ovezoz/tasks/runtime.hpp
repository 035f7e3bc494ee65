#pragma once

// The engine's task runtime, apart from the context that carries it, so that
// a holder of the runtime alone (the command dispatcher) sees only this.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/wait.hpp"

namespace rozuz_ovezoz::tasks::runtime
{

// The handle every engine task is started through: each on its own named
// thread, living until its own loop ends or the runtime is stopped. Loops
// wait with `stop_token()`, so one stop ends them all; `stop_and_join`
// waits for them with a deadline, so an exit never hangs on a task that
// does not look. Finished tasks are joined as new ones start.
//
// Thread: any. A task that outlives the runtime object keeps its bookkeeping.
class TaskRuntime
{
public:
    TaskRuntime();
    // Asks every task to end and joins them all; a task that drops the last
    // owner itself is handed to `rt::hand_over`, joined once it has ended.
    virtual ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // After a stop, a body is dropped without running.
    virtual void spawn(std::string name, std::move_only_function<void()> body);

    [[nodiscard]] rt::StopToken stop_token() const;

    // Asks every task to end and joins those that end by `deadline`; answers
    // the names of the others, which are joined as they end (at the latest
    // by the destructor).
    [[nodiscard]] std::vector<std::string> stop_and_join(rt::Instant deadline);

    // Tasks started and not yet ended.
    [[nodiscard]] std::size_t running() const;

private:
    struct Tasks;
    std::shared_ptr<Tasks> tasks_;
};

} // namespace rozuz_ovezoz::tasks::runtime
