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

// Sets one boolean `key` of `section` through the save transaction, then
// pushes and publishes the settings; the save's error otherwise.
[[nodiscard]] std::expected<void, std::string> save_section_flag(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value);

// The same for a feature turning its own switch: a failure is logged
// ("{section}: persisting {key}={value} failed: {error}") and nothing more.
void save_settings_section(
    engine::context::EngineContext& context,
    std::string_view section,
    std::string_view key,
    bool value);

} // namespace rozuz_ovezoz::settings::feature_edits
