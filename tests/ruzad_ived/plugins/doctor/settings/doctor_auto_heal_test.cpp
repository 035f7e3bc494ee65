/*
 * Turns JSON text for the doctor section into a DoctorAutoHeal value and compares the grades,
 * scope and switches that come out. Most cases go through read(), which parses the text and passes
 * the JSON on by pointer; a null pointer plays the absent section. The cases expect no errors: a
 * value of the wrong type or an unknown word falls back to a default.
 */
#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

#include <gtest/gtest.h>

#include "ruzad_ived/settings/settings.hpp"

namespace doctor_auto_heal_test
{

namespace
{

namespace d = ruzad_ived::plugins::doctor::settings::doctor_auto_heal;
using Grade = d::TraumaGrade;
using nlohmann::json;

// json::parse throws on malformed text, so a case has to be valid JSON even when its shape is
// wrong on purpose.
d::DoctorAutoHeal read(const std::string& section)
{
    auto value = json::parse(section);
    return d::parse_doctor_auto_heal(&value);
}

TEST(DoctorAutoHeal, an_absent_section_heals_nothing_and_notifies)
{
    // The braces fill the members by position, so reordering the struct changes what this expects.
    // The one true is the chat notice.
    const d::DoctorAutoHeal expected{{}, d::AutoHealScope::All, false, true, false, false};
    EXPECT_EQ(d::parse_doctor_auto_heal(nullptr), expected);
    EXPECT_EQ(read("[1]"), expected);
    // The default text of the section has to mean the same as no section at all. The dereference
    // relies on "doctor" having such a text.
    EXPECT_EQ(read(std::string(*ruzad_ived::settings::section_default_text("doctor"))), expected);
}

TEST(DoctorAutoHeal, a_grade_heals_automatically_when_on_auto_and_free)
{
    struct Case
    {
        const char* light;
        const char* scope;
        bool healed;
    };

    // A missing price, 0.5, -10 and the string "50" all count as free, while 50 and 1e20 do not.
    // Under scope "self" the price of 50 no longer blocks healing. The enabled flag has to be a
    // boolean true: 1 or a missing key leaves the grade out.
    const Case cases[] = {
        {R"({"enabled": true, "auto": true, "price": 0})", "all", true},
        {R"({"enabled": true, "auto": true, "price": 50})", "all", false},
        {R"({"enabled": true, "auto": true, "price": 0.5})", "all", true},
        {R"({"enabled": true, "auto": true, "price": -10})", "all", true},
        {R"({"enabled": true, "auto": true, "price": "50"})", "all", true},
        {R"({"enabled": true, "auto": true})", "favorites", true},
        {R"({"enabled": true, "auto": true, "price": 1e20})", "all", false},
        {R"({"enabled": true, "auto": true, "price": 50})", "self", true},
        {R"({"enabled": true, "auto": false, "price": 0})", "all", false},
        {R"({"enabled": 1, "auto": true, "price": 0})", "all", false},
        {R"({"auto": true, "price": 0})", "all", false},
        {R"([true, true, 0])", "all", false},
    };
    for (const auto& c : cases)
    {
        // The light value is spliced in raw, which lets the last case supply an array where an
        // object is expected.
        auto heal = read(std::string(R"({"autoHealScope": ")") + c.scope + R"(", "light": )" + c.light + "}");
        EXPECT_EQ(heal.auto_grades.contains(Grade::Light), c.healed) << c.light << " " << c.scope;
    }
}

TEST(DoctorAutoHeal, grades_come_in_order_and_only_boolean_false_disables)
{
    // The hard grade costs 3 under the default scope, so of the three offers just light and battle
    // remain.
    const std::string offers = R"("light": {"enabled": true, "auto": true}, "battle": {"enabled": true, "auto": true},
        "hard": {"enabled": true, "auto": true, "price": 3})";
    EXPECT_EQ(read("{" + offers + "}").auto_grades, (std::set<Grade>{Grade::Light, Grade::Battle}));
    EXPECT_EQ(read(R"({"autoHealEnabled": "no", )" + offers + "}").auto_grades.size(), 2u);

    // Switching healing off empties the grades but leaves the other switches as the JSON sets
    // them.
    auto off = read(R"({"autoHealEnabled": false, "turbo": true, "skipCraftedBags": true, )" + offers + "}");
    EXPECT_TRUE(off.auto_grades.empty());
    EXPECT_TRUE(off.turbo);
    EXPECT_TRUE(off.skip_crafted_bags);
}

TEST(DoctorAutoHeal, reads_scope_and_switches)
{
    EXPECT_EQ(read(R"({"autoHealScope": "self"})").scope, d::AutoHealScope::SelfOnly);
    EXPECT_EQ(read(R"({"autoHealScope": "favorites"})").scope, d::AutoHealScope::Favorites);
    EXPECT_EQ(read(R"({"autoHealScope": "Self"})").scope, d::AutoHealScope::All);
    EXPECT_EQ(read(R"({"autoHealScope": 2})").scope, d::AutoHealScope::All);

    // Scope "self" forces turbo and skip_low_levels off although the JSON turns both on;
    // skip_crafted_bags is kept.
    auto self = read(R"({"autoHealScope": "self", "turbo": true, "skipLowLevels": true, "skipCraftedBags": true})");
    EXPECT_FALSE(self.turbo);
    EXPECT_FALSE(self.skip_low_levels);
    EXPECT_TRUE(self.skip_crafted_bags);

    auto all = read(R"({"turbo": true, "skipLowLevels": true, "notifyInChat": 0})");
    EXPECT_TRUE(all.turbo);
    EXPECT_TRUE(all.skip_low_levels);
    EXPECT_TRUE(all.notify_in_chat);
    EXPECT_FALSE(read(R"({"notifyInChat": false})").notify_in_chat);
}

} // namespace

} // namespace doctor_auto_heal_test
