#pragma once

// The hunt driver's record in the engine context: its channel and last state.
// Kept in the engine's records namespace, with the other records the context
// holds.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <optional>

#include "rozuz_ovezoz/engine/records.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::engine::records
{

struct HuntRecord
{
    DriverChannel<DriverMessage> events{"hunt event"};
    util::Mutex<std::optional<DriverMessage>> state;
};

} // namespace rozuz_ovezoz::engine::records
