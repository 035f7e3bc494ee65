#pragma once

// The consumable set step of a sequence: the set's items used through the
// set executor, skipped past the step's deadline.
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::player_actions::steps
{

// Uses the step's consumable set; a set gone from the settings fails the step.
[[nodiscard]] sequences::StepOutcome use_set(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::UseSet& step);

} // namespace rozuz_ovezoz::plugins::player_actions::steps
