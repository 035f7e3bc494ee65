#pragma once

// The Mage Tower step of a sequence: the chosen effects bought in the clan
// castle, what was bought told in the chat (after a Stop too).
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::castle::steps
{

// Buys the step's effects; none chosen fails the step.
[[nodiscard]] sequences::StepOutcome castle_buff(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::CastleBuff& step);

} // namespace rozuz_ovezoz::plugins::castle::steps
