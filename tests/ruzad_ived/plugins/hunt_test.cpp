/*
 * Checks that hunt settings fall back to defaults one field at a time and that worn item names are
 * cut out of slot text.
 */
#include "ruzad_ived/plugins/hunt.hpp"

#include <gtest/gtest.h>

namespace
{

namespace h = ruzad_ived::plugins::hunt;
using nlohmann::json;

TEST(HuntSettings, fall_back_per_field)
{
    const h::HuntSettings defaults{};
    EXPECT_EQ(h::read_hunt_settings(nullptr), defaults);
    auto array = json::parse("[true]");
    EXPECT_EQ(h::read_hunt_settings(&array), defaults);
    EXPECT_EQ(defaults.knives, std::vector<std::string>{"Малый Разделочный Нож"});
    EXPECT_TRUE(defaults.show_results_in_chat);

    // An empty array replaces the default knives, while text in place of a boolean is ignored for
    // that field alone.
    auto empty_knives = json::parse(R"({"knives": [], "autoHunt": "true", "showResultsInChat": false})");
    auto read = h::read_hunt_settings(&empty_knives);
    EXPECT_TRUE(read.knives.empty());
    EXPECT_FALSE(read.auto_hunt);
    EXPECT_FALSE(read.show_results_in_chat);

    // Knives given as a string are refused, yet the flags next to them take effect.
    auto text_knives = json::parse(R"({"knives": "Нож", "autoEquipKnife": true, "stopOnOverweight": true})");
    read = h::read_hunt_settings(&text_knives);
    EXPECT_EQ(read.knives, defaults.knives);
    EXPECT_TRUE(read.auto_equip_knife);
    EXPECT_TRUE(read.stop_on_overweight);
}

TEST(ParseWornItems, takes_the_second_field_of_records_with_a_third)
{
    struct Case
    {
        std::string_view slots;
        std::vector<std::string> names;
    };

    // "n.gif:Пусто:" yields no name, whereas the empty middle field of "x::y" yields an empty one.
    const Case cases[] = {
        {"k.gif:Малый Разделочный Нож:1@s.gif: Лопата :7@n.gif:Пусто:", {"Малый Разделочный Нож", "Лопата"}},
        {"", {}},
        {"без двоеточий@ещё", {}},
        {"s0.gif:sl_head@belt.gif:Пояс:1@sl_b1:x", {"Пояс"}},
        {"a:b:c:d@x::y", {"b", ""}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(h::parse_worn_items(c.slots), c.names) << c.slots;
    }
}

} // namespace
