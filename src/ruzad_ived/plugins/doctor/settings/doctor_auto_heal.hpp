#pragma once

// The automatic healing of traumas at the doctor, condensed from the
// character's "doctor" section for the doctor and battle drivers.
//
// Thread: any; pure.

#include <cstdint>
#include <set>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::doctor::settings::doctor_auto_heal
{

// In this order; the section names them "light", "medium", "hard", "battle".
enum class TraumaGrade : std::uint8_t
{
    Light,
    Medium,
    Hard,
    Battle,
};

// "all", "favorites", "self" in the section.
enum class AutoHealScope : std::uint8_t
{
    All,
    Favorites,
    SelfOnly,
};

struct DoctorAutoHeal
{
    std::set<TraumaGrade> auto_grades; // empty: automatic healing is off
    AutoHealScope scope = AutoHealScope::All;
    bool skip_low_levels = false;
    bool notify_in_chat = true;
    bool skip_crafted_bags = false;
    bool turbo = false;

    bool operator==(const DoctorAutoHeal&) const = default;
};

// Never fails and never logs.
[[nodiscard]] DoctorAutoHeal parse_doctor_auto_heal(const nlohmann::json* section);

} // namespace ruzad_ived::plugins::doctor::settings::doctor_auto_heal
