#pragma once

// The movement's map-action cooldown slot, which the movement record holds and
// the readiness check and the idle checks read.
//
// Thread: any; the slot sits behind its named lock.

#include <cstdint>
#include <optional>
#include <string_view>

#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::plugins::movement
{

inline constexpr std::string_view MAP_COOLDOWN_SLOT = "MapCooldownState";

// The map-action cooldown; its deadline only moves forward.
struct MapCooldownState
{
    std::uint64_t deadline_ms = 0; // Unix ms
    bool active = false;
};

using MapCooldownSlot = locks::RwLock<MapCooldownState>;

// The cooldown's deadline while it runs at `now_ms`, else none.
[[nodiscard]] inline std::optional<std::uint64_t> map_cooldown_active(const MapCooldownSlot& slot, std::uint64_t now_ms)
{
    const MapCooldownState cooldown = *locks::read_named(slot, MAP_COOLDOWN_SLOT);
    if (cooldown.active && cooldown.deadline_ms > now_ms)
    {
        return cooldown.deadline_ms;
    }
    return std::nullopt;
}

} // namespace rozuz_ovezoz::plugins::movement
