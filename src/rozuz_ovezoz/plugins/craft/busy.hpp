#pragma once

// Whether a craft run holds the character, as the idle checks read it from
// the driver's published state.
//
// Thread: any; reads the state slot under its lock.

#include "rozuz_ovezoz/plugins/craft/records/record.hpp"

namespace rozuz_ovezoz::plugins::craft::busy
{

// Processing, applying, cooling down or finishing; idle, retrying or nothing
// published yet leave the character free.
[[nodiscard]] bool craft_is_busy(plugins::craft::CraftRecord& craft);

} // namespace rozuz_ovezoz::plugins::craft::busy
