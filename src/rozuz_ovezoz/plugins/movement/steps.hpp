#pragma once

// The building steps of a sequence: entering the building on the character's
// tile, retried while another page comes back, and leaving it.
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::movement::steps
{

// Enters the step's building; a tile without its entrance fails the step.
[[nodiscard]] sequences::StepOutcome enter_building(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::EnterBuilding& step);
[[nodiscard]] sequences::StepOutcome leave_building(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::LeaveBuilding& step);

} // namespace rozuz_ovezoz::plugins::movement::steps
