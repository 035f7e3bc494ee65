/*
 * Copies the walker's phase out under the read lock and compares it; a phase added later counts as
 * busy.
 */
#include "rozuz_ovezoz/plugins/mines/busy.hpp"

namespace rozuz_ovezoz::plugins::mines::busy
{

namespace ds = stores::driver_states;

bool mine_is_busy(record::MineRecord& mine)
{
    const ds::MineState state = *locks::read_named(mine.state, record::MINE_STATE_SLOT);
    return state != ds::MineState::Idle && state != ds::MineState::Planned;
}

} // namespace rozuz_ovezoz::plugins::mines::busy
