#pragma once

// Charging a consumable spend to the activity the character is busy with:
// the stores of the mine, fishing, the hunt and gathering, which the item
// executors reach through their ports. Part of the composition root.
//
// Thread: the dispatcher's task.

#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/records/journal.hpp"

namespace rozuz_ovezoz::engine::consumable_spend
{

namespace items = plugins::inventory::executor_items;

// Counts one spend in the activity's store: the mine or fishing statistics'
// `spent.bliss`, the profession's `bliss` map of gathering spent, or a
// "drank" line of the hunt journal; each store publishes its own event.
// Without a character nothing is written and nothing is published.
void charge_consumable_spend(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    items::SpendActivity activity,
    std::string_view item_name,
    std::uint64_t now_ms);

// Fishing switched on, a hunt running and the last cut, each read under its
// own lock; a missing record counts as idle.
[[nodiscard]] items::SpendInputs activity_inputs(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::consumable_spend
