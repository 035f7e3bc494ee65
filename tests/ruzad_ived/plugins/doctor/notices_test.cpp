/*
 * Checks the wording of heal notices and the expansion of a player's own injury records into
 * single pieces with end times. The two functions share no state, though both use InjuryGrade.
 * Both tests compare complete results, so wording and order count as well as content.
 */
#include "ruzad_ived/plugins/doctor/notices.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace doctor_notices_test
{

namespace
{

namespace notices = ruzad_ived::plugins::doctor::notices;
using notices::InjuryGrade;

TEST(DoctorHealText, words_each_outcome)
{
    struct Case
    {
        std::uint8_t outcome;
        InjuryGrade grade;
        std::optional<std::string> plain;
    };

    // Outcomes 4, 5 and 8 give no notice. The same detail text is passed in every case but appears
    // only for outcome 6.
    const std::vector<Case> cases = {
        {0, InjuryGrade::Light, "Автолечение — Боб: запрос на лечение (лёгкая травма, 0 NV) отправлен"},
        {1, InjuryGrade::Medium, "Автолечение — Боб: вылечен (средняя травма)"},
        {2, InjuryGrade::Hard, "Автолечение — Боб: травма не найдена (тяжёлая травма)"},
        {3, InjuryGrade::Battle, "Автолечение — Боб: персонаж в бою (боевая травма)"},
        {4, InjuryGrade::Light, std::nullopt},
        {5, InjuryGrade::Light, std::nullopt},
        {6, InjuryGrade::Light, "Автолечение — Боб: ошибка лечения (лёгкая травма) — нет денег"},
        {7, InjuryGrade::Light, "Автолечение — Боб: лечение (лёгкая травма) — вероятно успешно"},
        {8, InjuryGrade::Light, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const auto notice = notices::doctor_heal_text("Боб", c.grade, c.outcome, "нет денег");
        // The notice is turned into plain text only when there is one, so a missing notice
        // compares equal to nullopt. The cast to int makes the failure message print a number,
        // since a uint8_t would be streamed as a character.
        EXPECT_EQ(notice ? std::optional(notice->plain()) : std::nullopt, c.plain) << int(c.outcome);
        if (notice)
        {
            EXPECT_EQ(notice->nick, "Боб");
        }
    }
}

// The extra pieces go to the end of the list and not next to their record. Anything that pairs
// results with records by index has to allow for that, and for records that are dropped.
TEST(ExpandOwnInjuries, each_record_first_then_its_extra_pieces)
{
    const std::vector<notices::OwnInjury> records = {
        {.code = 4, .seconds_left = 10, .count = "3"},
        {.code = 9, .seconds_left = 5, .count = "2"},
        {.code = 1, .seconds_left = 20, .count = "x"},
        {.code = 2, .seconds_left = 30, .count = std::nullopt},
        {.code = 3, .seconds_left = 40, .count = "0"},
    };
    // Code 4 with 10 seconds left ends at 1000 + 10 = 1010. Its count of 3 gives one piece in
    // front and two at the end. Code 9 is no injury and vanishes despite its count of 2. The
    // counts "x", nullopt and "0" each leave a single piece.
    const std::vector<std::pair<InjuryGrade, std::uint64_t>> expected = {
        {InjuryGrade::Light, 1010},
        {InjuryGrade::Battle, 1020},
        {InjuryGrade::Hard, 1030},
        {InjuryGrade::Medium, 1040},
        {InjuryGrade::Light, 1010},
        {InjuryGrade::Light, 1010},
    };
    EXPECT_EQ(notices::expand_own_injuries(records, 1000), expected);

    // The cap keeps a huge count from building a list of four billion pieces. The end time must
    // saturate too, because UINT64_MAX + 1 would wrap to 0 and look long past.
    const std::vector<notices::OwnInjury> huge = {{.code = 4, .seconds_left = 1, .count = "4000000000"}};
    EXPECT_EQ(notices::expand_own_injuries(huge, UINT64_MAX).size(), notices::MAX_STACK);
    EXPECT_EQ(notices::expand_own_injuries(huge, UINT64_MAX).front().second, UINT64_MAX) << "the end saturates";
}

} // namespace

} // namespace doctor_notices_test
