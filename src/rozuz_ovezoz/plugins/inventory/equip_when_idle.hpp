#pragma once

// Putting a complect on once the character is free: the equip waits in the
// deferred queue, so it runs only when the inventory can be shown, and is
// taken back when it has not started within the wait.
//
// Thread: any task that may block; holds no lock while it waits.

#include <chrono>
#include <string>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::inventory
{

inline constexpr std::string_view EQUIP_WHEN_IDLE_LABEL = "equip_complect";
inline constexpr std::string_view EQUIP_DROPPED_TEXT = "действие сброшено (смена персонажа или выход)";

// The executor's reply; a wait that ran out before the equip started gives
// ComplectUnavailable with a whole sentence, a dropped action ComplectFailed.
// `queue` is the engine's deferred queue; `stop` ends the wait.
[[nodiscard]] kinds_complects::ComplectOutcome equip_complect_when_idle(
    action_queue::DeferredQueue& queue,
    const std::string& name,
    std::chrono::nanoseconds wait,
    const rt::StopToken& stop = {});

} // namespace rozuz_ovezoz::plugins::inventory
