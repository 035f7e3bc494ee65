#include "ruzad_ived/rules/replies.hpp"

#include <gtest/gtest.h>

namespace plugins_replies_test
{

namespace
{

namespace replies = ruzad_ived::rules::replies;

TEST(Replies, the_fatigue_message_is_matched_trimmed_and_exactly)
{
    EXPECT_TRUE(replies::is_fatigue_message(std::string("Вы слишком устали! Отдохните.\n")));
    EXPECT_FALSE(replies::is_fatigue_message(std::string("Вы слишком устали! Отдохните!")));
    EXPECT_FALSE(replies::is_fatigue_message(std::nullopt));
}

TEST(Replies, bosses_are_the_builtin_and_custom_names_minus_the_disabled)
{
    const replies::BossesSettings bosses{.custom = {"Кабан"}, .disabled = {"дух  бездны", "Кабан"}};
    EXPECT_TRUE(replies::is_boss_name("КОРОЛЕВА змей", bosses));
    EXPECT_FALSE(replies::is_boss_name("Дух Бездны", bosses));
    EXPECT_FALSE(replies::is_boss_name("Кабан", bosses)) << "disabled wins over custom";
    EXPECT_TRUE(replies::is_boss_name("Кабан", replies::BossesSettings{.custom = {"Кабан"}, .disabled = {}}));
    EXPECT_FALSE(replies::is_boss_name("   ", bosses));
}

TEST(Replies, belt_slots_holding_an_item_are_counted)
{
    const replies::SlotOccupancy slots{.belt = {"Зелье Жизни", std::nullopt, "зелье  жизни"}, .pocket = "Зелье Жизни"};
    EXPECT_EQ(replies::item_name_matches(slots, "Зелье Жизни"), 2u);
    EXPECT_EQ(replies::item_name_matches(slots, "Свиток"), 0u);
}

} // namespace

} // namespace plugins_replies_test
