#pragma once

// Settings edits features make on their own: switching an automation feature
// on or off for the active character. A successful save is followed by the
// push to the drivers and the publication of the settings, after every
// settings lock is released.
//
// Thread: any task or command; never under a settings lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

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
    const activation::PublishPorts& ports,
    AutomationSwitch which,
    bool on);

// Sets one boolean `key` of `section` through the save transaction, then
// pushes and publishes the settings; the save's error otherwise. The change
// stays in memory even when the disk does not take it (`Unwritten::Kept`):
// with a character file unread at activation it is pushed as a success; after
// a failed write it is not pushed.
[[nodiscard]] std::expected<void, std::string> save_section_flag(
    const activation::PublishPorts& ports,
    std::string_view section,
    std::string_view key,
    bool value);

// The same for a feature turning its own switch: a failure is logged
// ("{section}: persisting {key}={value} failed: {error}") and nothing more.
void save_settings_section(
    const activation::PublishPorts& ports,
    std::string_view section,
    std::string_view key,
    bool value);

// What switching one battle group came to.
enum class GroupSwitch : std::uint8_t
{
    // Its "on" was changed and saved.
    Switched,
    // It already was in the asked state.
    Unchanged,
    NotFound,
    // It needed switching but the save failed.
    Failed,
};

struct GroupSwitchResult
{
    std::string id;
    GroupSwitch outcome = GroupSwitch::NotFound;
    // The group's display name; empty for `NotFound` and `Failed`.
    std::string name{};
    friend bool operator==(const GroupSwitchResult&, const GroupSwitchResult&) = default;
};

// Sets "on" of each group of the active character's battle section whose id
// is listed and saves when any of them needs it; one result per id, in
// order. Nothing is saved, pushed or logged when no listed group needs
// switching.
[[nodiscard]] std::vector<GroupSwitchResult> set_battle_group_enabled(
    const activation::PublishPorts& ports,
    std::span<const std::string> ids,
    bool on);

// The display name of the active character's battle group with this id; none
// when the group is gone or no character is active.
[[nodiscard]] std::optional<std::string> battle_group_name(PlayerSettings& player, std::string_view id);

} // namespace rozuz_ovezoz::settings::feature_edits
