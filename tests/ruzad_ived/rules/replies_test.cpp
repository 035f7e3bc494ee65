/*
 * Checks how game texts and names are compared. The fatigue message is trimmed and must then match
 * exactly, while boss and item names match with case and spacing evened out. Boss lookups take the
 * settings as an argument, so the cases share no state and can run in any order.
 */
#include "ruzad_ived/rules/replies.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace plugins_replies_test
{

namespace
{

namespace replies = ruzad_ived::rules::replies;

TEST(Replies, the_fatigue_message_is_matched_trimmed_and_exactly)
{
    EXPECT_TRUE(replies::is_fatigue_message(std::string("Вы слишком устали! Отдохните.\n")));
    // Apart from the newline only the last mark differs, so trimming is the one liberty the match
    // takes.
    EXPECT_FALSE(replies::is_fatigue_message(std::string("Вы слишком устали! Отдохните!")));
    EXPECT_FALSE(replies::is_fatigue_message(std::nullopt));
}

TEST(Replies, bosses_are_the_builtin_and_custom_names_minus_the_disabled)
{
    // The disabled entry is in lower case with two spaces and still switches off Дух Бездны, so
    // the settings are normalised as well as the name asked about.
    const replies::BossesSettings bosses{.custom = {"Кабан"}, .disabled = {"дух  бездны", "Кабан"}};
    EXPECT_TRUE(replies::is_boss_name("КОРОЛЕВА змей", bosses));
    EXPECT_FALSE(replies::is_boss_name("Дух Бездны", bosses));
    EXPECT_FALSE(replies::is_boss_name("Кабан", bosses)) << "disabled wins over custom";
    EXPECT_TRUE(replies::is_boss_name("Кабан", replies::BossesSettings{.custom = {"Кабан"}, .disabled = {}}));
    EXPECT_FALSE(replies::is_boss_name("   ", bosses));
}

TEST(Replies, every_builtin_boss_is_known_in_any_spelling_of_its_name)
{
    const replies::BossesSettings none{};
    for (const std::string_view name : replies::BUILTIN_BOSSES)
    {
        EXPECT_TRUE(replies::is_boss_name(name, none)) << name;
        EXPECT_TRUE(replies::is_boss_name(fmt::format("  {}  ", name), none)) << name;
        // A longer name that merely starts with a boss's name is no match.
        EXPECT_FALSE(replies::is_boss_name(fmt::format("{} Младший", name), none)) << name;
        EXPECT_FALSE(
            replies::is_boss_name(name, replies::BossesSettings{.custom = {}, .disabled = {std::string(name)}}))
            << name;
    }

    struct Case
    {
        std::string_view name;
        bool boss;
    };

    const Case cases[] = {
        {"ВЫПОЛЗЕНЬ", true},
        {"хранитель   леса", true},
        {"Озлобленный\tДух", true},
        {"ДРУИД-ОТСТУПНИК", true},
        {"Кхалганский налётчик", true},
        {"Королева", false},
        {"Змей", false},
        {"Дух", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(replies::is_boss_name(c.name, none), c.boss) << c.name;
    }
}

TEST(Replies, belt_slots_holding_an_item_are_counted)
{
    // The empty slot adds nothing and the pocket is left out of the count, giving 2 rather than 3.
    const replies::SlotOccupancy slots{.belt = {"Зелье Жизни", std::nullopt, "зелье  жизни"}, .pocket = "Зелье Жизни"};
    EXPECT_EQ(replies::item_name_matches(slots, "Зелье Жизни"), 2u);
    EXPECT_EQ(replies::item_name_matches(slots, "Свиток"), 0u);
}

} // namespace

} // namespace plugins_replies_test
