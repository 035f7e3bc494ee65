#pragma once

// What the doctor's automatic healing tells the player after a treatment,
// and the character's own injuries spread into one entry per injury. Pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

namespace ruzad_ived::plugins::doctor::notices
{

using InjuryGrade = settings::doctor_auto_heal::TraumaGrade;

// "лёгкая травма", "средняя травма", "тяжёлая травма", "боевая травма".
[[nodiscard]] std::string_view grade_text(InjuryGrade grade);

// "Автолечение — ", the patient as a player part, then the outcome's words.
struct HealNotice
{
    std::string lead;
    std::string nick;
    std::string tail;

    [[nodiscard]] std::string plain() const
    {
        return lead + nick + tail;
    }

    friend bool operator==(const HealNotice&, const HealNotice&) = default;
};

// By the heal outcome's value (0 sent … 7 unknown); `failure` is the text of
// a failed one (6). None for out of stock (4) and blocked (5).
[[nodiscard]] std::optional<HealNotice> doctor_heal_text(
    std::string_view nick,
    InjuryGrade grade,
    std::uint8_t outcome,
    std::string_view failure);

// One own injury record: the effect's kind code, its seconds left and its
// stack count as the card writes it.
struct OwnInjury
{
    std::uint16_t code = 0;
    std::uint64_t seconds_left = 0;
    std::optional<std::string> count;
};

// The most pieces one record's count stands for.
inline constexpr std::uint32_t MAX_STACK = 255;

// Codes 1 to 4 only (4 − code is the grade: 1 battle … 4 light): each
// record once in order, then each again count − 1 more times.
[[nodiscard]] std::vector<std::pair<InjuryGrade, std::uint64_t>> expand_own_injuries(
    std::span<const OwnInjury> records,
    std::uint64_t base);

} // namespace ruzad_ived::plugins::doctor::notices
