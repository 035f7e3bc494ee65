/*
 * Checks how the loadout section of the plugin settings becomes typed values, with defaults
 * wherever the input is absent or unusable. The read helper files a JSON section under its plugin
 * key and runs the reader; the potions helper flattens the result to plain pairs for comparison.
 * Potions are held to a total of three.
 */
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace settings_loadout_test
{

namespace
{

namespace lo = ruzad_ived::plugins::loadout::settings::loadout;
using nlohmann::json;

lo::LoadoutSettings read(json section)
{
    ruzad_ived::settings::SectionMap plugins;
    plugins["loadout"] = std::move(section);
    return lo::read_loadout_settings(plugins);
}

std::vector<std::pair<std::string, int>> potions(const lo::LoadoutSettings& settings)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& potion : settings.potions)
    {
        out.emplace_back(potion.name, potion.count);
    }
    return out;
}

TEST(LoadoutSettings, an_empty_map_gives_the_defaults_and_the_builtin_scrolls)
{
    const auto settings = lo::read_loadout_settings({});
    EXPECT_FALSE(settings.enabled);
    EXPECT_TRUE(settings.potions.empty());
    EXPECT_TRUE(settings.scroll.enabled);
    // Besides the number of built-in names, the first one is pinned, because the picker tries
    // names in list order.
    EXPECT_EQ(settings.scroll.names.size(), 11u);
    EXPECT_EQ(settings.scroll.names.front(), "Свиток Женской Злости");
}

TEST(LoadoutSettings, potions_share_three_charges)
{
    const json one = {{"name", "A"}, {"count", 1}};
    EXPECT_EQ(
        potions(read({{"potions", {one, one, one, one}}})),
        (std::vector<std::pair<std::string, int>>{{"A", 1}, {"A", 1}, {"A", 1}}));
    // The limit applies to the sum, in order: A takes 2 of the three charges, and B asks for 2 but
    // gets the 1 that is left.
    EXPECT_EQ(
        potions(read({{"potions", {{{"name", "A"}, {"count", 2}}, {{"name", "B"}, {"count", 2}}}}})),
        (std::vector<std::pair<std::string, int>>{{"A", 2}, {"B", 1}}));
}

TEST(LoadoutSettings, counts_and_names_are_brought_into_shape)
{
    struct Case
    {
        json entry;
        std::vector<std::pair<std::string, int>> expected;
    };

    // Zero drops the entry, and so does 0.5, whose whole part is zero, while -2 is raised to 1 and
    // a missing count means 1. Names are trimmed first, then an alias may be replaced by the full
    // name; a name of blanks alone drops the entry.
    const std::vector<Case> cases = {
        {{{"name", "A"}, {"count", 0}}, {}},
        {{{"name", "A"}, {"count", 0.5}}, {}},
        {{{"name", "A"}, {"count", 7}}, {{"A", 3}}},
        {{{"name", "A"}, {"count", -2}}, {{"A", 1}}},
        {{{"name", "A"}}, {{"A", 1}}},
        {{{"name", "  Тыквенное зелье "}}, {{"Малое тыквенное зелье", 1}}},
        {{{"name", "   "}}, {}},
        {"not an object", {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(potions(read({{"potions", {c.entry}}})), c.expected) << c.entry.dump();
    }
}

TEST(LoadoutSettings, scroll_and_switch_values_of_the_wrong_type_keep_their_defaults)
{
    // An empty array is a valid choice and stays empty; the built-in names stand in for a missing
    // list. It has to be written as json::array(), since bare braces would not make an array.
    const auto empty_names = read({{"scroll", {{"names", json::array()}}}});
    EXPECT_TRUE(empty_names.scroll.names.empty());
    EXPECT_TRUE(empty_names.scroll.enabled);
    EXPECT_TRUE(read({{"scroll", {{"enabled", "yes"}}}}).scroll.enabled);
    // The number 1 is not taken as true.
    EXPECT_FALSE(read({{"enabled", 1}}).enabled);
    EXPECT_TRUE(read({{"enabled", true}}).enabled);
}

} // namespace

} // namespace settings_loadout_test
