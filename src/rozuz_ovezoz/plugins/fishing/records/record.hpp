#pragma once

// The fishing driver's record in the engine context: its channel and state.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <optional>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"

namespace rozuz_ovezoz::plugins::fishing
{

inline constexpr std::string_view FISHING_STATE_SLOT = "rozuz_ovezoz::plugins::fishing::FishingStatePayload";

struct FishingRecord
{
    tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage> events{"fishing event"};
    locks::RwLock<std::optional<rozuz_ovezoz::stores::driver_states::FishingStatePayload>> state;
};

} // namespace rozuz_ovezoz::plugins::fishing
