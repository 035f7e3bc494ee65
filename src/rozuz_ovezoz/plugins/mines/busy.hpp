#pragma once

// Whether the mine walker holds the character, as the idle checks read it
// from its published phase.
//
// Thread: any; reads the state slot under its lock.

#include "rozuz_ovezoz/plugins/mines/records/record.hpp"

namespace rozuz_ovezoz::plugins::mines::busy
{

// Every phase but idle and planned.
[[nodiscard]] bool mine_is_busy(record::MineRecord& mine);

} // namespace rozuz_ovezoz::plugins::mines::busy
