/*
 * Feeds short HTML snippets to read_abilities_page and hands the result to parse_abilities_page,
 * which answers with a form post, a link or unavailable for the requested ability. The last test
 * calls read_ability_slots directly to pin down how a key is cut out of a call.
 */
#include "ruzad_ived/plugins/abilities/abilities.hpp"

#include <string>

#include <gtest/gtest.h>

namespace abilities_test
{

namespace
{

namespace ab = ruzad_ived::plugins::abilities;
using ab::AbilityKind;

// Names two abilities but carries a single abil_1( call, so one lookup can succeed while the other
// finds a name without a key.
const std::string PAGE = "<h1>Дополнительные возможности персонажа</h1> БЕРСЕРКЕР ИСКАЖАЮЩИЙ ТУМАН "
                         "<a onclick=\"abil_1('k7Q', 'x')\">use</a>";

TEST(Abilities, berserker_posts_the_form_with_the_abil_1_key_and_the_encoded_nick)
{
    const auto page = ab::read_abilities_page(PAGE);
    EXPECT_TRUE(page.is_abilities_page);
    EXPECT_EQ(page.abil_1, "k7Q");
    // The nick is percent-encoded windows-1251, one byte per Cyrillic letter: Т becomes %D2, ё
    // becomes %B8, and the space a plus.
    EXPECT_EQ(
        ab::parse_abilities_page(AbilityKind::Berserker, page, "Тёмный Лес"),
        ab::AbilityUse(
            ab::UsePost{"useaction=addon-action&addid=1&post_id=31&vcode=k7Q&abiluser=%D2%B8%EC%ED%FB%E9+%CB%E5%F1"}));
}

TEST(Abilities, an_ability_without_its_name_or_its_key_is_unavailable)
{
    const auto page = ab::read_abilities_page(PAGE);
    EXPECT_EQ(ab::parse_abilities_page(AbilityKind::DistortingFog, page, "x"), ab::AbilityUse(ab::UseUnavailable{}))
        << "no abil_2( call";
    EXPECT_EQ(ab::parse_abilities_page(AbilityKind::DarkCurse, page, "x"), ab::AbilityUse(ab::UseUnavailable{}))
        << "not on the page";
}

TEST(Abilities, the_veteran_link_needs_its_action_and_not_its_name)
{
    // The first link stops at act=3 and must be passed over.
    const std::string page = "<input onclick=\"location='main.php?get_id=56&act=3'\">"
                             "<input onclick=\"location='main.php?get_id=56&act=301&vcode=v'\">";
    const auto read = ab::read_abilities_page(page);
    EXPECT_EQ(
        ab::parse_abilities_page(AbilityKind::Veteran, read, ""),
        ab::AbilityUse(ab::UseLink{"main.php?get_id=56&act=301&vcode=v"}));
}

TEST(Abilities, a_call_closing_before_its_second_quote_gives_no_key)
{
    // The bracket after abc comes first, so the later quote must not complete the key.
    EXPECT_EQ(ab::read_ability_slots("abil_1('abc) ' ", "abil_1("), std::nullopt);
    EXPECT_EQ(ab::read_ability_slots("abil_1( 'a' )", "abil_1("), "a");
    EXPECT_EQ(ab::read_ability_slots("nothing", "abil_1("), std::nullopt);
}

} // namespace

} // namespace abilities_test
