#pragma once

// The reveal scroll's switch and its absence latch: whether the driver may
// use a reveal scroll by itself ("autoReveal" of the "movement" settings),
// and the "RevealScroll" latch kept in step with the reveal outcomes, so that
// a missing scroll is not looked for again and again. The latch is the
// settings push state's flag that an opened inventory and a character
// switch lift (`lift_absence_latches`).
//
// Thread: any; the latch is swapped atomically and only the caller that
// flips it logs.

#include <atomic>

#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace rozuz_ovezoz::plugins::movement::reveal
{

// The character's boolean "autoReveal", else the global one, else false; a
// value of another type falls through.
[[nodiscard]] bool read_auto_reveal_setting(settings::PlayerSettings& player, settings::GlobalSettings& global);

// `Used` clears the latch (logging the lifting when it was set), `NoScroll`
// sets it (logging when it was clear), `Failed` leaves it. True only when this
// call newly set it.
[[nodiscard]] bool note_reveal_outcome(
    std::atomic<bool>& reveal_absent,
    const ruzad_ived::plugins::movement::driver::state::RevealOutcome& outcome);

// The same for the shovel's latch and a dig's outcome: an `Ok` that dug
// (secs above 0) clears it, `NoShovel` sets it, anything else leaves it.
[[nodiscard]] bool note_dig_outcome(
    std::atomic<bool>& shovel_absent,
    const ruzad_ived::plugins::movement::driver::state::DigOutcome& outcome);

} // namespace rozuz_ovezoz::plugins::movement::reveal
