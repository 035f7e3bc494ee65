#pragma once

// The bliss step of a sequence: a bliss drunk in the settings' order, skipped
// when the character is not tired.
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::bliss::steps
{

// Drinks a bliss; with `check_tiredness`, only while the tiredness is above 0.
[[nodiscard]] sequences::StepOutcome drink_bliss(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::DrinkBliss& step);

} // namespace rozuz_ovezoz::plugins::bliss::steps
