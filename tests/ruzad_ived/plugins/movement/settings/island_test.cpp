/*
 * Checks how island settings are read out of the movement JSON. Each test passes JSON text through
 * read, which parses it and hands parse_island_settings a pointer to the result, and then compares
 * the whole returned record with an expected one. Together the tests fix an all-or-nothing rule: a
 * missing member takes its default, but one unreadable member discards those that were fine.
 */
#include "ruzad_ived/plugins/movement/settings/island.hpp"

#include <gtest/gtest.h>

namespace settings_island_test
{

namespace
{

namespace i = ruzad_ived::plugins::movement::settings::island;
using nlohmann::json;

i::IslandConfig read(const char* movement)
{
    auto value = json::parse(movement);
    return i::parse_island_settings(&value);
}

TEST(IslandSettings, default_without_an_island_member)
{
    const i::IslandConfig defaults{};
    // Null and a movement value of the wrong shape, such as [1], both count as having no island
    // settings.
    EXPECT_EQ(i::parse_island_settings(nullptr), defaults);
    EXPECT_EQ(read(R"([1])"), defaults);
    EXPECT_EQ(read(R"({"mapTime": "auto"})"), defaults);
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.schedule, (i::IslandSchedule{false, "", "", ""}));
}

TEST(IslandSettings, reads_every_field_as_written)
{
    auto config = read(R"({"island": {"enabled": true, "target": "11-397", "color": "red",
        "schedule": {"enabled": true, "from": "25:99", "to": "08:00", "target": "12-401"}}})");
    // Types are checked but content is not: 25:99 is no clock time, yet it comes back unchanged,
    // and the unknown key color is dropped.
    EXPECT_EQ(config, (i::IslandConfig{true, "11-397", false, {true, "25:99", "08:00", "12-401"}}));
    EXPECT_EQ(read(R"({"island": {"enabled": true}})"), (i::IslandConfig{true, "", false, {}}));
    // An array fills the members by position, and a short one leaves the rest at their defaults.
    EXPECT_EQ(read(R"({"island": [true, "11-397"]})"), (i::IslandConfig{true, "11-397", false, {}}));
    EXPECT_EQ(
        read(R"({"island": [true, " 11-397 ", true, [true, "1", "2"]]})"),
        (i::IslandConfig{true, " 11-397 ", true, {true, "1", "2", ""}}));
}

TEST(IslandSettings, anything_unreadable_gives_the_whole_default)
{
    // A null member is not the same as an absent one, and a fifth array element is one too many
    // for either record.
    for (auto movement : {
             R"({"island": {"enabled": true, "target": "11-397", "renewEarly": "yes"}})",
             R"({"island": {"enabled": true, "schedule": {"from": 22}}})",
             R"({"island": {"enabled": true, "target": null}})",
             R"({"island": {"enabled": true, "schedule": null}})",
             R"({"island": {"enabled": true, "schedule": "22:00-08:00"}})",
             R"({"island": [true, "a", false, {}, 5]})",
             R"({"island": {"enabled": true, "schedule": [true, "a", "b", "c", "d"]}})",
             R"({"island": "11-397"})",
             R"({"island": null})",
         })
    {
        EXPECT_EQ(read(movement), i::IslandConfig{}) << movement;
    }
}

} // namespace

} // namespace settings_island_test
