#pragma once

// The hunt driver's record in the engine context: its channel and last state.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <optional>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

struct HuntRecord
{
    tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage> events{"hunt event"};
    locks::Mutex<std::optional<rozuz_ovezoz::records::services::DriverMessage>> state;
};

} // namespace rozuz_ovezoz::plugins::hunt
