/*
 * Words the result of a treatment as a three-part notice, and spreads injury records into one pair
 * of grade and end time per injury. The two jobs share the grade type and keep no state. Stack
 * counts go through parse_positive_number, so a count that isn't a positive decimal adds no
 * further pairs.
 */
#include "ruzad_ived/plugins/doctor/notices.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruzad_ived/plugins/doctor/doctor.hpp"

namespace ruzad_ived::plugins::doctor::notices
{

namespace
{

// The grades by 4 − code: code 1 battle, 2 hard, 3 medium, 4 light.
InjuryGrade grade_of_code(std::uint16_t code)
{
    // Any code outside 1 to 4 would come out as Light too, so callers have to check the range
    // first.
    switch (code)
    {
        case 1:
            return InjuryGrade::Battle;
        case 2:
            return InjuryGrade::Hard;
        case 3:
            return InjuryGrade::Medium;
        default:
            return InjuryGrade::Light;
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // Compares before adding, because an unsigned sum would wrap to a small number; a huge
    // seconds_left ends at UINT64_MAX instead.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

} // namespace

std::string_view grade_text(InjuryGrade grade)
{
    switch (grade)
    {
        case InjuryGrade::Light:
            return "лёгкая травма";
        case InjuryGrade::Medium:
            return "средняя травма";
        case InjuryGrade::Hard:
            return "тяжёлая травма";
        case InjuryGrade::Battle:
            return "боевая травма";
    }
    // Reached only by a value that is none of the four enumerators.
    return "травма";
}

std::optional<HealNotice> doctor_heal_text(
    std::string_view nick,
    InjuryGrade grade,
    std::uint8_t outcome,
    std::string_view failure)
{
    const std::string_view what = grade_text(grade);
    std::string tail;
    // The numbers match HealReplyKind, so 4, 5 and anything above 7 fall to the default and give
    // no notice. The failure text is used for 6 alone.
    switch (outcome)
    {
        case 0:
            tail = fmt::format(": запрос на лечение ({}, 0 NV) отправлен", what);
            break;
        case 1:
            tail = fmt::format(": вылечен ({})", what);
            break;
        case 2:
            tail = fmt::format(": травма не найдена ({})", what);
            break;
        case 3:
            tail = fmt::format(": персонаж в бою ({})", what);
            break;
        case 6:
            tail = fmt::format(": ошибка лечения ({}) — {}", what, failure);
            break;
        case 7:
            tail = fmt::format(": лечение ({}) — вероятно успешно", what);
            break;
        default:
            return std::nullopt;
    }
    return HealNotice{.lead = "Автолечение — ", .nick = std::string(nick), .tail = std::move(tail)};
}

std::vector<std::pair<InjuryGrade, std::uint64_t>> expand_own_injuries(
    std::span<const OwnInjury> records,
    std::uint64_t base)
{
    std::vector<std::pair<InjuryGrade, std::uint64_t>> out;
    for (const OwnInjury& record : records)
    {
        if (record.code >= 1 && record.code <= 4)
        {
            out.emplace_back(grade_of_code(record.code), saturating_add(base, record.seconds_left));
        }
    }
    // A second pass puts the further pieces after all the first ones: record A with count "3" and
    // B with "2" come out as A, B, A, A, B.
    for (const OwnInjury& record : records)
    {
        if (record.code < 1 || record.code > 4 || !record.count)
        {
            continue;
        }
        const auto count = parse_positive_number(*record.count);
        // A count that doesn't parse gives 0 and a count of 1 gives 1; the loop starts at 1, so
        // neither adds a piece. "1000" is capped to 255, which adds 254.
        const std::uint32_t pieces = count ? std::min(*count, MAX_STACK) : 0;
        for (std::uint32_t i = 1; i < pieces; ++i)
        {
            out.emplace_back(grade_of_code(record.code), saturating_add(base, record.seconds_left));
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::doctor::notices
