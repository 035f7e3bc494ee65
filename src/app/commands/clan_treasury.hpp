#pragma once

// The clan treasury commands: giving items to the treasury, taking a saved
// set out of it (with its equipment set put on afterwards), and the
// recording of a set from what the player takes by hand. The moves run as
// tasks waiting for the dispatcher; the recording commands only touch the
// proxy's recorder.
//
// Thread: `donate_treasury_items` and `apply_treasury_set` their own command
// tasks; the recording commands the main thread.

#include <span>

#include "app/commands/declared.hpp"

namespace keldmark_lib::commands::clan_treasury
{

[[nodiscard]] std::span<const declared::Command> clan_treasury_commands();

} // namespace keldmark_lib::commands::clan_treasury
