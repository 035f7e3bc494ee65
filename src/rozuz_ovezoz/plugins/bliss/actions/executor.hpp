#pragma once

// The bliss drink: the drink a choice asks for, and the automatic drink with
// its due check and its reply byte. Each goes through the items executors'
// consumable ports.
//
// Thread: the dispatcher's task.

#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"

namespace rozuz_ovezoz::plugins::bliss::executor
{

[[nodiscard]] kinds::BlissOutcome drink_bliss(
    const plugins::inventory::executor_items::ConsumablePorts& ports,
    kinds::BlissChoice choice);

// The due rule is the bliss feature's own.
using ruzad_ived::plugins::bliss::items::bliss_drink_due;
using ruzad_ived::plugins::bliss::items::BlissDueInputs;

// The automatic drink: the due check (once more after a refresh of an
// estimated tiredness), the drink, the reply byte.
[[nodiscard]] kinds::BlissDrinkReply run_bliss_drink(const plugins::inventory::executor_items::ConsumablePorts& ports);

} // namespace rozuz_ovezoz::plugins::bliss::executor
