#pragma once

// The belt and pocket step of a sequence: the loadout's potions and scroll
// topped up as its settings ask, the items put on told in the chat.
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::loadout::steps
{

// Tops up the belt and the pocket; without a belt on the step ends incomplete.
[[nodiscard]] sequences::StepOutcome belt_pocket(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::BeltPocket& step);

} // namespace rozuz_ovezoz::plugins::loadout::steps
