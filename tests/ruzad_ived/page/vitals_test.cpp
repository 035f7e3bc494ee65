#include "ruzad_ived/page/vitals.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/page/jsglobals.hpp"

namespace vitals_test
{

namespace
{

using ruzad_ived::page::vitals::PageVitals;
using ruzad_ived::page::vitals::parse_inshp;

TEST(ParseInshp, reads_four_to_six_numbers_rounded_down_and_held_in_range)
{
    struct Case
    {
        std::string page;
        std::optional<PageVitals> vitals;
    };

    const std::vector<Case> cases = {
        {"var inshp = [120, 150, 30, 40, 600];", PageVitals{120, 150, 30, 40, 600, 0}},
        {"var inshp = [99.9, -3, 1e10, 40, 1, 2, 3];", PageVitals{99, 0, 4294967295u, 40, 1, 2}},
        {"var inshp = [1, 2, 3];", std::nullopt},
        {"var inshp = [];", std::nullopt},
        {"var inshp = [1, 2, \"3\", 4];", std::nullopt},
        {"var inshp = [1, 2, null, 4];", std::nullopt},
        {"var inshp = [1, 2, 3, 4", std::nullopt},
        {"var inshp = [1 2 3 4];", std::nullopt},
        {"no bar", std::nullopt},
        {"var inshpx = [1, 2, 3, 4]; var inshp = [5, 6, 7, 8];", PageVitals{5, 6, 7, 8, 0, 0}},
        {"myvar inshp = [1, 2, 3, 4];", std::nullopt},
        {"var inshp = [1, 2, 3, 4]; var inshp = [5, 6, 7, 8];", PageVitals{1, 2, 3, 4, 0, 0}},
        {"var inshp = {\"hp\": 1}; var inshp = [5, 6, 7, 8];", PageVitals{5, 6, 7, 8, 0, 0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_inshp(c.page), c.vitals) << c.page;
        // A reader that found the page's globals already gets the same.
        EXPECT_EQ(parse_inshp(ruzad_ived::page::jsglobals::PageVars(c.page)), c.vitals) << c.page;
    }
}

} // namespace

namespace
{

using ruzad_ived::page::vitals::hp_ratio;
using ruzad_ived::page::vitals::is_alive;
using ruzad_ived::page::vitals::mp_ratio;
using ruzad_ived::page::vitals::parse_ins_hp;
using ruzad_ived::page::vitals::read_page_vitals;
using ruzad_ived::page::vitals::vitals_json;

TEST(ParseInsHp, reads_the_first_call_with_four_to_six_numbers)
{
    struct Case
    {
        std::string page;
        std::optional<PageVitals> vitals;
    };

    const std::vector<Case> cases = {
        {"ins_HP(120,150,30,40)", PageVitals{120, 150, 30, 40, 0, 0}},
        {"<script>ins_HP( 120 , 150.7, 30, 40, 600, 900, 5)</script>", PageVitals{120, 150, 30, 40, 600, 900}},
        {"ins_HP(-5,1e10,+3,40.9,7)", PageVitals{0, 4294967295u, 3, 40, 7, 0}},
        {"ins_HP(120,150,30)", std::nullopt},
        {"ins_HP()", std::nullopt},
        {"ins_HP(120,150,30,40", std::nullopt},
        {"ins_HP(120,150,30,40,)", std::nullopt},
        {"ins_HP(120,,30,40)", std::nullopt},
        {"ins_HP(120,150,30,x40)", std::nullopt},
        {"ins_hp(120,150,30,40)", std::nullopt},
        // Only the first call counts.
        {"ins_HP(1,2); ins_HP(120,150,30,40)", std::nullopt},
        {"ins_HP(1,2,3,4) ins_HP(120,150,30,40)", PageVitals{1, 2, 3, 4, 0, 0}},
        {"no bar", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_ins_hp(c.page), c.vitals) << c.page;
    }
}

TEST(ReadPageVitals, prefers_the_call_and_falls_back_to_the_global)
{
    const std::string both = "ins_HP(1,2,3,4); var inshp = [5,6,7,8];";
    EXPECT_EQ(read_page_vitals(both), (PageVitals{1, 2, 3, 4, 0, 0}));
    const std::string broken_call = "ins_HP(1,2,3); var inshp = [5,6,7,8];";
    EXPECT_EQ(read_page_vitals(broken_call), (PageVitals{5, 6, 7, 8, 0, 0}));
    EXPECT_EQ(parse_ins_hp(broken_call), std::nullopt);
    EXPECT_EQ(read_page_vitals("nothing"), std::nullopt);
}

TEST(VitalsSource, weighs_the_counts_without_dividing_by_zero)
{
    struct Case
    {
        PageVitals vitals;
        float hp;
        float mp;
        bool alive;
    };

    const std::vector<Case> cases = {
        {{75, 150, 10, 40}, 0.5F, 0.25F, true},
        {{180, 150, 50, 40}, 1.0F, 1.0F, true},
        {{0, 150, 0, 40}, 0.0F, 0.0F, false},
        {{5, 0, 7, 0}, 0.0F, 0.0F, true},
        {{0, 0, 0, 0}, 0.0F, 0.0F, false},
        {{4294967295u, 4294967295u, 1, 3}, 1.0F, 1.0F / 3.0F, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(hp_ratio(c.vitals), c.hp) << c.vitals.hp << "/" << c.vitals.hp_max;
        EXPECT_EQ(mp_ratio(c.vitals), c.mp) << c.vitals.mp << "/" << c.vitals.mp_max;
        EXPECT_EQ(is_alive(c.vitals), c.alive) << c.vitals.hp;
    }
}

TEST(VitalsJson, lists_the_six_keys_in_order)
{
    EXPECT_EQ(
        vitals_json(PageVitals{1, 2, 3, 4, 5, 6}).dump(),
        R"({"hp":1,"hp_max":2,"mp":3,"mp_max":4,"int_hp":5,"int_mp":6})");
}

} // namespace

} // namespace vitals_test
