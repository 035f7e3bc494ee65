/*
 * Covers the choice of the next item to put on, and the recognition of shovels by name. The picker
 * gets settings, what the slots hold now and the names carried, and answers with one step: a belt
 * potion, a pocket scroll or nothing. The small builders below make settings and slot states, so a
 * table row shows just the values that decide its outcome. The shovel list reader applies the name
 * test to loosely typed JSON.
 */
#include "ruzad_ived/plugins/loadout/loadout.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plugins_loadout_test
{

namespace
{

namespace lo = ruzad_ived::plugins::loadout;
using ruzad_ived::plugins::inventory::page::inventory::SlotOccupancy;
using ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings;

TEST(IsShovel, takes_the_four_names_in_any_case_and_nothing_else)
{
    // The match is on whole names, not on a substring: the short form counts in "походная ЛОПАТКА"
    // but not alone, and "Лопата мастера" fails although it begins with an accepted name. A
    // trailing "(+2)" does no harm.
    for (const char* name :
         {"Лопата", "ЛОПАТА", "походная ЛОПАТКА", "Лопата археолога", "лопата кладоискателя", "Лопата (+2)"})
    {
        EXPECT_TRUE(lo::is_shovel(name)) << name;
    }
    for (const char* name : {"Лопатка", "Лопата мастера", "", "Кирка"})
    {
        EXPECT_FALSE(lo::is_shovel(name)) << name;
    }
}

// Scroll names are fixed as А before Б, which the pocket test relies on. Passing false for the
// scroll leaves the belt rules as the sole source of a pick.
LoadoutSettings settings(
    std::vector<ruzad_ived::plugins::loadout::settings::loadout::LoadoutPotion> potions,
    bool scroll = true)
{
    LoadoutSettings out;
    out.enabled = true;
    out.potions = std::move(potions);
    out.scroll = {.names = {"Свиток А", "Свиток Б"}, .enabled = scroll};
    return out;
}

// The pocket is not set here; a test that needs it filled does so itself.
SlotOccupancy belt(std::optional<std::string> a, std::optional<std::string> b, std::optional<std::string> c)
{
    SlotOccupancy out;
    out.belt_worn = true;
    out.belt = {std::move(a), std::move(b), std::move(c)};
    return out;
}

TEST(PickLoadoutItem, follows_the_belt_rules)
{
    // The carried order is the reverse of the settings order, and "зелье  а" differs from "Зелье
    // А" in case and spacing. The picks below still find it and return the spelling used in the
    // settings.
    const std::vector<std::string> carried = {"Зелье Б", "зелье  а"};

    struct Case
    {
        const char* what;
        LoadoutSettings settings;
        std::optional<SlotOccupancy> occupancy;
        lo::LoadoutPick expected;
    };

    // The count is the number of belt slots that should hold the potion, not the number still to
    // add: count 2 with one held picks once more, count 1 with one held does not. An absent
    // occupancy is not the same as an empty belt, which would be filled.
    const std::vector<Case> cases = {
        {"earlier potion wins whatever the carried order",
         settings({{"Зелье А", 1}, {"Зелье Б", 1}}),
         belt(std::nullopt, std::nullopt, std::nullopt),
         lo::BeltPick{"Зелье А"}},
        {"count 2 with one slot held picks it again",
         settings({{"Зелье А", 2}}),
         belt("Зелье А", std::nullopt, std::nullopt),
         lo::BeltPick{"Зелье А"}},
        {"count 1 already held is not picked",
         settings({{"Зелье А", 1}}, false),
         belt("Зелье А", std::nullopt, std::nullopt),
         lo::NothingToDo{}},
        {"a full belt picks no potion", settings({{"Зелье А", 3}}, false), belt("x", "y", "z"), lo::NothingToDo{}},
        {"a potion not carried is passed over",
         settings({{"Зелье В", 1}, {"Зелье Б", 1}}),
         belt(std::nullopt, std::nullopt, std::nullopt),
         lo::BeltPick{"Зелье Б"}},
        {"an unread occupancy picks no potion", settings({{"Зелье А", 1}}, false), std::nullopt, lo::NothingToDo{}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(lo::pick_loadout_item(c.settings, c.occupancy, carried, {}), c.expected) << c.what;
    }
}

TEST(PickLoadoutItem, fills_an_empty_pocket_with_the_first_carried_scroll)
{
    // Both scrolls are carried with Б first, yet А is expected, since the order in the settings
    // decides.
    const std::vector<std::string> scrolls = {"свиток б", "Свиток А"};
    auto occupancy = belt("a", "b", "c");
    EXPECT_EQ(
        lo::pick_loadout_item(settings({}), occupancy, {}, scrolls),
        (lo::LoadoutPick{lo::PocketPick{"Свиток А"}}));
    // Any scroll already in the pocket would do for this check; Б shows that a held scroll is not
    // swapped for the preferred А.
    occupancy.pocket = "Свиток Б";
    EXPECT_EQ(lo::pick_loadout_item(settings({}), occupancy, {}, scrolls), (lo::LoadoutPick{lo::NothingToDo{}}));
    // The pocket is emptied again so that the next two results come from the switch and from the
    // lack of carried scrolls.
    occupancy.pocket.reset();
    EXPECT_EQ(lo::pick_loadout_item(settings({}, false), occupancy, {}, scrolls), (lo::LoadoutPick{lo::NothingToDo{}}));
    EXPECT_EQ(lo::pick_loadout_item(settings({}), occupancy, {}, {}), (lo::LoadoutPick{lo::NothingToDo{}}));
}

} // namespace

namespace
{

TEST(ReadShovelList, keeps_the_strings_that_name_a_shovel_as_written)
{
    using nlohmann::json;
    using List = std::optional<std::vector<std::string>>;

    struct Case
    {
        json value;
        List list;
    };

    // An array that names no shovel gives an empty list, while a value that is no array gives no
    // list at all. Inside an array, entries of other types are skipped without spoiling the rest,
    // and kept names retain their double spaces.
    const Case cases[] = {
        {json::parse(R"(["Лопата", 3, "Нож", "Походная лопатка"])"), List{{"Лопата", "Походная лопатка"}}},
        {json::parse(R"(["лопата  археолога", null, {"a":1}])"), List{{"лопата  археолога"}}},
        {json::array(), List{std::vector<std::string>{}}},
        {json::parse(R"(["Нож"])"), List{std::vector<std::string>{}}},
        {json("Лопата"), std::nullopt},
        {json(nullptr), std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ruzad_ived::plugins::loadout::read_shovel_list(c.value), c.list) << c.value.dump();
    }
}

} // namespace

} // namespace plugins_loadout_test
