#pragma once

// Island mode's settings, kept in the "movement" section under "island": the
// main spot and a daily schedule under which another spot replaces it.
// Texts are kept exactly as written; what the times mean is island mode's
// business.
//
// Thread: any; pure.

#include <string>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::movement::settings::island
{

struct IslandSchedule
{
    bool enabled = false;
    std::string from;   // time of day, "22:00"
    std::string to;     // time of day, "08:00"
    std::string target; // the spot that replaces the main one inside the window

    bool operator==(const IslandSchedule&) const = default;
};

struct IslandConfig
{
    bool enabled = false;
    std::string target; // the main spot's tile code
    bool renew_early = false;
    IslandSchedule schedule;

    bool operator==(const IslandConfig&) const = default;
};

// Never fails and reports nothing: anything unreadable anywhere in "island"
// gives the default configuration, with island mode off.
[[nodiscard]] IslandConfig parse_island_settings(const nlohmann::json* movement_section);

} // namespace ruzad_ived::plugins::movement::settings::island
