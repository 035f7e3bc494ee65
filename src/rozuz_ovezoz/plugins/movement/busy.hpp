#pragma once

// What the idle checks read of the movement: whether a walk holds the
// character, and how long the map cooldown still runs.
//
// Thread: any; each reads one slot under its lock.

#include <cstdint>
#include <optional>

#include "rozuz_ovezoz/plugins/movement/records/record.hpp"

namespace rozuz_ovezoz::plugins::movement::busy
{

// Mid-walk: every state but the resting ones (idle, planned, paused, waiting
// for the origin, arrived, failed).
[[nodiscard]] bool movement_is_busy(const plugins::movement::MovementRecord& movement);

// A walk planned or under way: every state but idle, arrived and failed. A
// shown route already holds the character for the features that would move it.
[[nodiscard]] bool movement_walk_active(const plugins::movement::MovementRecord& movement);

// Whole seconds left of the map cooldown at `now_ms`, a begun second counting
// whole; none when it is not running.
[[nodiscard]] std::optional<std::uint64_t> map_cooldown_seconds_left(
    const plugins::movement::MovementRecord& movement,
    std::uint64_t now_ms);

} // namespace rozuz_ovezoz::plugins::movement::busy
