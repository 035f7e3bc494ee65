#pragma once

// How a planar jump ended, told to island mode.
//
// Thread: any.

#include <cstdint>

#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"

namespace rozuz_ovezoz::plugins::movement::island
{

// Sends `PlanarOutcome` for `island`; a send that fails (island mode has
// ended) is traced and otherwise ignored.
void push_planar_outcome(
    const events::event_sender::EventSender<channel::IslandCommand>& to,
    std::uint8_t island,
    bool landed,
    std::uint32_t window_secs);

} // namespace rozuz_ovezoz::plugins::movement::island
