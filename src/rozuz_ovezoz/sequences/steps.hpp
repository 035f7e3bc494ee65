#pragma once

// The step executors of the action sequences: each kind's branch of the
// runner's dispatch, handing its game action to the landed executors through
// the action wait and judging the reply. A feature's step runs behind the
// slot its init fills; the helpers below are what those steps share with
// the runner's own.
//
// Thread: the runner's task.

#include <optional>
#include <string>

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::sequences::steps
{

// Runs `run.sequence.steps[run.index]`.
[[nodiscard]] StepOutcome run_step(waits::RunContext& run);

// Incomplete for an optional step, else Failed.
[[nodiscard]] StepOutcome failure(bool optional, std::string text);

// True unless the next step loads a page itself: the frame is reloaded
// after this one only then.
[[nodiscard]] bool settle_after(const waits::RunContext& run);

// The plugin sections of the effective settings.
[[nodiscard]] ruzad_ived::settings::SectionMap effective_plugins(waits::RunContext& run);

// A retry pause that ended on a stop ends the step.
[[nodiscard]] std::optional<StepOutcome> retry_pause_stopped(waits::RunContext& run);

} // namespace rozuz_ovezoz::sequences::steps
