/*
 * Feeds hand-made strings and items to three helpers: the parser of the slot reply, the comparison
 * of two inventory listings and the search for a saved set by name. None of the tests needs an
 * engine or a network, since input goes in as plain values and the result is checked at once. The
 * tests share no state and can run in any order.
 */
#include "rozuz_ovezoz/plugins/loadout/actions/executor.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_complects.hpp"

namespace executors_loadout_test
{

namespace
{

namespace lo = rozuz_ovezoz::plugins::loadout::executor;
namespace cp = rozuz_ovezoz::plugins::inventory::executor_complects;
using ruzad_ived::plugins::inventory::page::inventory_page::Complect;
using ruzad_ived::plugins::inventory::page::inventory_page::InventoryItem;

InventoryItem item(std::string name, std::string link)
{
    InventoryItem out;
    out.name = std::move(name);
    out.equip_link = std::move(link);
    return out;
}

TEST(ReadOccupancyReply, takes_the_first_one_bar_line_of_ten_fields_or_more)
{
    // Split on "@" this gives ten fields: index 3 is the belt, 4 and 5 are belt cells 0 and 1, and
    // index 9 is the pocket. The line "11|x@y" put before it must be passed over.
    const std::string ten = "1|a@b@c@belt:Пояс@sl_b1:x@p:Зелье:1@c@d@e@p:Свиток:2\n";
    const auto read = lo::read_occupancy_reply(common::cp1251::encode("11|x@y\n" + ten));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->belt_worn);
    EXPECT_FALSE(read->belt[0]) << "a key \"sl_\" is an empty cell";
    EXPECT_EQ(read->belt[1], "Зелье");
    EXPECT_EQ(read->pocket, "Свиток");
    EXPECT_FALSE(lo::read_occupancy_reply("1|a@b@c@d@e@f@g@h@i\n")) << "nine fields give nothing";
    EXPECT_FALSE(lo::read_occupancy_reply("1\n2|x\n"));
}

TEST(CompareListing, counts_names_exactly_and_needs_a_uid_to_leave)
{
    // The spaces around 5 must not spoil the uid. Both items share one name, so the count goes
    // from 2 to 1, while leaving is decided by uid 5 being absent afterwards.
    const auto a = item("Свиток", "main.php?get_id=57&uid= 5 &s=1");
    const auto b = item("Свиток", "main.php?get_id=57&uid=6&s=1");
    const auto check = lo::compare_listing(a, {a, b}, {b});
    EXPECT_EQ(check.before, 2u);
    EXPECT_EQ(check.after, 1u);
    EXPECT_TRUE(check.left_listing);
    // The name count drops from 1 to 0 here, yet without a uid the item is not reported as gone.
    const auto no_uid = item("Свиток", "main.php?get_id=57&s=1");
    EXPECT_FALSE(lo::compare_listing(no_uid, {no_uid}, {}).left_listing);
    EXPECT_FALSE(lo::compare_listing(b, {a, b}, {b}).left_listing);
}

TEST(FindComplect, prefers_an_exact_name_then_the_normal_form_and_never_an_empty_one)
{
    // Case, ё against е and doubled spaces vanish in the normal form, so sets 0 and 1 collide
    // there, as do sets 2 and 3. List order then decides, unless one name matches exactly.
    const std::vector<Complect> sets = {
        {"Ёлка  Боя", "1", "a"},
        {"елка боя", "2", "b"},
        {"Охота", "3", "c"},
        {"охота", "4", "d"},
    };
    EXPECT_EQ(cp::find_complect(sets, " елка боя ")->uid, "2") << "the exact match later in the list wins";
    EXPECT_EQ(cp::find_complect(sets, "ЕЛКА БОЯ")->uid, "1") << "the first equal normal form";
    EXPECT_EQ(cp::find_complect(sets, "Охота")->uid, "3");
    EXPECT_EQ(cp::find_complect(sets, "   "), nullptr);
    EXPECT_EQ(cp::find_complect({}, "Охота"), nullptr);
    EXPECT_EQ(cp::complect_equip_path(sets[0]), "main.php?get_id=57&uid=1&s=2&vcode=a");
}

} // namespace

} // namespace executors_loadout_test
