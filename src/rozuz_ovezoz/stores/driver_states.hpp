#pragma once

// The states that the automation drivers publish and the idle and busy checks
// read. Each driver owns its type and writes its slot; until a driver is
// built its slot keeps the resting value.

#include <array>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/craft/state.hpp"

namespace rozuz_ovezoz::stores::driver_states
{

using CraftStatus = ruzad_ived::plugins::craft::state::CraftStatus;
using CraftStatePayload = ruzad_ived::plugins::craft::state::CraftStatePayload;

enum class FishingStatus : std::uint8_t
{
    off,
    idle,
    too_tired,
    verifying_rod,
    equipping,
    opening_dialog,
    awaiting_pick,
    drinking,
    casting,
    cooldown,
    retrying,
};

// The status with the whole published "fishing:state" object.
struct FishingStatePayload
{
    FishingStatus status = FishingStatus::off;
    nlohmann::ordered_json json = {{"status", "off"}, {"enabled", false}, {"awaitingMap", false}};
};

// Auto-fishing switched on, as the payload's "enabled" says: a manual cast
// runs through the phases with it off.
[[nodiscard]] inline bool fishing_enabled(const FishingStatePayload& payload)
{
    const auto found = payload.json.find("enabled");
    return found != payload.json.end() && found->is_boolean() && found->get<bool>();
}

enum class MineState : std::uint8_t
{
    Idle,
    IdleCooldown,
    Planned,
    WaitingPage,
    Stepping,
    Cooldown,
    PausedCaptcha,
    PausedError,
    Halting,
    Riding,
    Surfacing,
    Digging,
    EquipingPickaxe,
    EquipingTorch,
    Error,
};

} // namespace rozuz_ovezoz::stores::driver_states
