#pragma once

// The movement driver's one decision function: the next state and effects
// for the current state, one event and the facts of the moment.
//
// Thread: any; pure. Called once per event, never concurrently for one
// character. It never fails: failures are the Error state, and an event that
// does not fit the state leaves it unchanged without effects.

#include "ruzad_ived/plugins/movement/driver/state.hpp"

namespace ruzad_ived::plugins::movement::driver::evaluate::route_start
{

[[nodiscard]] state::MovementTransition evaluate(
    const state::MovementState& current,
    state::MovementEvent event,
    const state::MovementInputs& inputs);

} // namespace ruzad_ived::plugins::movement::driver::evaluate::route_start
