#pragma once

// Settings edits features make on their own: switching an automation feature
// on or off for the active character. A successful save is followed by the
// push to the drivers and the publication of the settings, after every
// settings lock is released.
//
// Thread: any task or command; never under a settings lock.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::settings::feature_edits
{

inline constexpr std::string_view NO_ISLAND_POINT = "в панели «Острова» не выбрана точка";

// Callers name a switch by its position, 0 to 5.
enum class AutomationSwitch : std::uint8_t
{
    AutoBattle,
    IslandMode,
    AutoHunt,
    AutoFish,
    AutoMine,
    DoctorTurbo,
};

// Island mode is switched on only with a chosen island point.
[[nodiscard]] std::expected<void, std::string> set_automation_switch(
    engine::context::EngineContext& context,
    AutomationSwitch which,
    bool on);

} // namespace rozuz_ovezoz::settings::feature_edits
