#pragma once

// The complect step of a sequence: the named complect put on through the
// complect executor, retried while the game refuses it for a while.
//
// Thread: the runner's task.

#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/plugins/sequences/records.hpp"

namespace rozuz_ovezoz::plugins::inventory::steps
{

// Puts on the step's complect; an optional step that cannot ends incomplete.
[[nodiscard]] sequences::StepOutcome equip_complect(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::sequences::records::EquipComplect& step);

} // namespace rozuz_ovezoz::plugins::inventory::steps
