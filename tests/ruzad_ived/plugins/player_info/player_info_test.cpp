/*
 * Checks what is read from a player's page: the tiredness percentage, the list of active effects
 * and the catalog that names effect codes. For the effects, an empty list and no reading are
 * separate answers, and a caller can tell from them whether the player has no effects or the page
 * couldn't be read.
 */
#include "ruzad_ived/plugins/player_info/player_info.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/player_info/effects.hpp"

namespace plugins_player_info_test
{

namespace
{

namespace pi = ruzad_ived::plugins::player_info;

TEST(ReadTiredness, takes_the_last_digit_run_before_the_percent)
{
    // The number is the last run of digits before the percent sign, so "5 из 80%" gives 80, and
    // tags in between don't matter. 120 is lowered to 100, but 300 doesn't fit eight bits and
    // gives no reading. Leading zeros don't count toward overflow.
    const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases = {
        {"Усталость: 37%", 37},
        {"Усталость: <b>120</b>%", 100},
        {"Усталость: 300%", std::nullopt},
        {"Усталость: 5 из 80%", 80},
        {"Усталость: 5 из 80 %", 80},
        {"Усталость:%", std::nullopt},
        {"Усталость: 37", std::nullopt},
        {"Усталость: нет%", std::nullopt},
        {"Сытость: 37%", std::nullopt},
        {"Усталость: 00000000000000000000042%", 42},
        {"Усталость: 99999999999999999999%", std::nullopt},
    };
    for (const auto& [page, want] : cases)
    {
        EXPECT_EQ(pi::read_tiredness(page), want) << page;
    }
}

TEST(ReadPageEffects, reads_the_effects_view_list_that_names_the_player)
{
    // The first call names another list and is passed over. Of the second list only [1, 3600] is
    // kept; code 200 lies beyond the catalog, "x" is no pair and -1 is no time.
    const auto got = pi::read_page_effects(
        "effects_view('x', [[2, 5]]); effects_view('EffePl', [[1, 3600], [6, 10], [200, 5], \"x\", [4, -1]]);");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].code, 1);
    EXPECT_EQ((*got)[0].name, "Боевая травма");
    EXPECT_EQ((*got)[0].left_sec, 3600u);
    // The page lists only code and seconds, so the size stays empty.
    EXPECT_EQ((*got)[0].size, "");
}

TEST(ReadPageEffects, an_unreadable_list_is_no_reading_and_a_bare_info_page_shows_none)
{
    EXPECT_FALSE(pi::read_page_effects("effects_view('EffePl', [[1, 3600],]);")) << "not strict JSON";
    EXPECT_FALSE(pi::read_page_effects("Усталость: 5%")) << "no vitals bar";
    // The vitals call shows that this is a real info page, so a missing list means no effects.
    const auto none = pi::read_page_effects("ins_HP(10,100,5,50,0,0); Усталость: 5%");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(EffectCatalog, names_118_codes_with_six_gaps)
{
    const auto& catalog = ruzad_ived::plugins::player_info::effects::effect_catalog();
    // A code without a name holds an empty string. The gaps keep later codes at their own index,
    // which the two lookups below rely on.
    EXPECT_EQ(std::ranges::count(catalog, std::string_view()), 6);
    EXPECT_EQ(catalog[115], "Эликсир Мгновенного Исцеления");
    EXPECT_EQ(catalog[117], "Черемуховый Эликсир");
}

} // namespace

} // namespace plugins_player_info_test
