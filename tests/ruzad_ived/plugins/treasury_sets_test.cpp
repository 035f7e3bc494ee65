/*
 * Checks that saved treasury sets get the current item names and suffixes from a label map keyed
 * by uid. The sets are edited in place, and the result tells whether anything changed. Malformed
 * parts are passed over without stopping the rest.
 */
#include "ruzad_ived/plugins/treasury_sets.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

namespace ts = ruzad_ived::plugins::treasury_sets;
using nlohmann::json;

// Three situations: a full label, a label without a suffix, and one whose name is empty and
// therefore can't be used, even though it has a suffix.
const ts::LabelMap LABELS = {
    {1, {.name = "Кольцо", .suffix = "+3"}},
    {2, {.name = "Меч", .suffix = std::nullopt}},
    {3, {.name = "", .suffix = "x"}},
};

TEST(RelabelTreasurySets, rewrites_what_differs_and_keeps_other_keys)
{
    // The first item already matches, and the next ones differ by name, by suffix or by a missing
    // name. After them come uids that are negative, fractional or text, and an entry that is no
    // object. Set "b" has no items and "c" has an object there; "d" shows that the walk goes on
    // past them.
    json sets = json::parse(R"([
        {"id": "a", "items": [
            {"uid": 1, "name": "Кольцо", "suffix": "+3"},
            {"uid": 1, "name": "Старое", "keep": true},
            {"uid": 2, "name": "Меч", "suffix": "+1"},
            {"uid": 2},
            {"uid": 3, "name": "Шлем", "suffix": "y"},
            {"uid": -5, "name": "x"}, {"uid": 3.5, "name": "x"}, {"uid": "12", "name": "x"}, 7
        ]},
        {"id": "b"},
        {"id": "c", "items": {"uid": 1}},
        {"id": "d", "items": [{"uid": 1, "name": "Кольцо"}]}
    ])");
    ASSERT_TRUE(ts::relabel_treasury_sets(sets, LABELS));
    const json& a = sets[0]["items"];
    EXPECT_EQ(a[0], json::parse(R"({"uid": 1, "name": "Кольцо", "suffix": "+3"})"));
    EXPECT_EQ(a[1], json::parse(R"({"uid": 1, "name": "Кольцо", "suffix": "+3", "keep": true})"));
    EXPECT_EQ(a[2], json::parse(R"({"uid": 2, "name": "Меч"})")) << "a suffix the label lacks goes";
    EXPECT_EQ(a[3], json::parse(R"({"uid": 2, "name": "Меч"})")) << "a missing name is given";
    EXPECT_EQ(a[4], json::parse(R"({"uid": 3, "name": "Шлем", "suffix": "y"})")) << "an unnamed label changes nothing";
    EXPECT_EQ(a[5]["name"], "x");
    EXPECT_EQ(a[6]["name"], "x");
    EXPECT_EQ(a[7]["name"], "x");
    EXPECT_EQ(sets[2]["items"], json::parse(R"({"uid": 1})"));
    EXPECT_EQ(sets[3]["items"][0]["suffix"], "+3") << "a later set is relabelled too";
}

TEST(RelabelTreasurySets, nothing_to_do)
{
    json matching = json::parse(R"([{"items": [{"uid": 1, "name": "Кольцо", "suffix": "+3"}]}])");
    const json before = matching;
    EXPECT_FALSE(ts::relabel_treasury_sets(matching, LABELS));
    EXPECT_EQ(matching, before);

    json differing = json::parse(R"([{"items": [{"uid": 1, "name": "Другое"}]}])");
    const json kept = differing;
    // The same item would be renamed with LABELS, so the false comes from the empty map alone.
    EXPECT_FALSE(ts::relabel_treasury_sets(differing, {})) << "an empty label map";
    EXPECT_EQ(differing, kept);

    // A root that isn't an array is refused quietly, even when it is an object with an "items"
    // key.
    for (const char* text : {R"({"items": []})", R"("sets")", "null"})
    {
        json value = json::parse(text);
        EXPECT_FALSE(ts::relabel_treasury_sets(value, LABELS)) << text;
    }
}

} // namespace
