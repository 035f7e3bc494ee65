#pragma once

// The step executors of the action sequences: each kind's branch of the
// runner's dispatch, handing its game action to the landed executors through
// the action wait and judging the reply.
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"

namespace rozuz_ovezoz::sequences::steps
{

// Runs `run.sequence.steps[run.index]`.
[[nodiscard]] StepOutcome run_step(waits::RunContext& run);

} // namespace rozuz_ovezoz::sequences::steps
