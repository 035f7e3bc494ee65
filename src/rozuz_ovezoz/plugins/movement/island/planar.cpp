/*
 * Packs the end of a planar jump into one `PlanarOutcome` command and hands it to island mode's
 * event sender.
 */
#include "rozuz_ovezoz/plugins/movement/island/planar.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::movement::island
{

void push_planar_outcome(
    const events::event_sender::EventSender<channel::IslandCommand>& to,
    std::uint8_t island,
    bool landed,
    std::uint32_t window_secs)
{
    auto sent = channel::send_island_command(
        to,
        channel::PlanarOutcome{.island = island, .landed = landed, .window_secs = window_secs});
    if (!sent)
    {
        // The caller gets no result back, so this trace line is the only sign of a lost outcome.
        common::log::trace(channel::LOG_TARGET, "island mode: planar outcome push failed: {}", sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::movement::island
