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

    auto empty_knives = json::parse(R"({"knives": [], "autoHunt": "true", "showResultsInChat": false})");
    auto read = h::read_hunt_settings(&empty_knives);
    EXPECT_TRUE(read.knives.empty());
    EXPECT_FALSE(read.auto_hunt);
    EXPECT_FALSE(read.show_results_in_chat);

    auto text_knives = json::parse(R"({"knives": "Нож", "autoEquipKnife": true, "stopOnOverweight": true})");
    read = h::read_hunt_settings(&text_knives);
    EXPECT_EQ(read.knives, defaults.knives);
    EXPECT_TRUE(read.auto_equip_knife);
    EXPECT_TRUE(read.stop_on_overweight);
}

} // namespace
