#pragma once

// The one pause of a task: every wait a task makes between attempts goes
// through a `Pause`, so every such wait ends early on the stop token and a
// test can put in its own that records the delays and answers at once.

#include <chrono>
#include <functional>

#include "runtime/wait.hpp"

namespace rt
{

// Waits `delay`; false when `stop` ended the wait early. Options structs hold
// one; unset means the real wait on the steady clock.
using Pause = std::function<bool(std::chrono::milliseconds delay, const StopToken& stop)>;

// Pauses through `pause`, or for real when it is unset. A stop requested
// before the pause answers false at once, without calling `pause`.
bool pause_for(const Pause& pause, std::chrono::milliseconds delay, const StopToken& stop);

} // namespace rt
