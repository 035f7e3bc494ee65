#pragma once

// Whether the fishing driver holds the character, as the idle checks read it
// from its published state.
//
// Thread: any; reads the state slot under its lock.

#include "rozuz_ovezoz/plugins/fishing/records/record.hpp"

namespace rozuz_ovezoz::plugins::fishing::busy
{

// From the rod check to the cast's cooldown; off, idle, too tired, retrying
// or nothing published yet leave the character free.
[[nodiscard]] bool fishing_is_busy(plugins::fishing::FishingRecord& fishing);

} // namespace rozuz_ovezoz::plugins::fishing::busy
