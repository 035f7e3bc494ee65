#pragma once

// What the belt and pocket should hold before a fight, read leniently from the
// "loadout" section: belt potions (three charges in all) and the scrolls
// acceptable for the pocket. Never fails: a part that cannot be used takes its
// default and the rest is still read.
//
// Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/settings/defaults.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::plugins::loadout::settings::loadout
{

inline constexpr std::uint8_t MAX_BELT_CHARGES = 3;

struct LoadoutPotion
{
    std::string name;
    std::uint8_t count = 1; // 1 to 3

    bool operator==(const LoadoutPotion&) const = default;
};

struct LoadoutScroll
{
    std::vector<std::string> names;
    bool enabled = ruzad_ived::settings::defaults::LOADOUT_SCROLL_ENABLED;

    bool operator==(const LoadoutScroll&) const = default;
};

struct LoadoutSettings
{
    std::vector<LoadoutPotion> potions;
    LoadoutScroll scroll;
    bool enabled = ruzad_ived::settings::defaults::LOADOUT_ENABLED;

    bool operator==(const LoadoutSettings&) const = default;
};

// The 11 scrolls taken when the section names none.
[[nodiscard]] const std::vector<std::string>& builtin_scroll_names();

[[nodiscard]] LoadoutSettings read_loadout_settings(const ruzad_ived::settings::SectionMap& plugins);

// {"enabled", "potions": [{"name", "count"}], "scroll": {"enabled", "names"}}
void to_json(nlohmann::json& out, const LoadoutSettings& settings);

} // namespace ruzad_ived::plugins::loadout::settings::loadout
