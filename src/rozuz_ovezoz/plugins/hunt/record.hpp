#pragma once

// The hunt driver's record in the engine context: its channel and last state.
// Kept in the engine's records namespace, with the other records the context
// holds.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <optional>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace rozuz_ovezoz::engine::records
{

struct HuntRecord
{
    tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage> events{"hunt event"};
    locks::Mutex<std::optional<rozuz_ovezoz::records::services::DriverMessage>> state;
};

} // namespace rozuz_ovezoz::engine::records
