#pragma once

// The slot machine feature's record: its driver channel and the last
// published series state. The context holds it by a forward declaration, so
// a change here rebuilds only the feature and the code that reads it.
//
// Thread: any; the state sits behind its read-write lock.

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/engine/channels.hpp"
#include "rozuz_ovezoz/util.hpp"
#include "ruzad_ived/plugins/slot_machine/types.hpp"

namespace rozuz_ovezoz::plugins::slot_machine
{

// What the driver is sent ("CancelSpins" on a character switch); the driver
// gives it its own type when it is built.
using SlotMachineMessage = nlohmann::json;

struct SlotMachineRecord
{
    engine::channels::DriverChannel<SlotMachineMessage> events{"slot machine event"};
    // The last published series state; locked by types::SERIES_STATE_SLOT.
    util::RwLock<ruzad_ived::plugins::slot_machine::types::SlotSeriesState> state;
};

} // namespace rozuz_ovezoz::plugins::slot_machine
