/*
 * Checks how item labels read from a treasury page are carried over to items saved earlier.
 * page_labels builds a map from uid to name and suffix, and relabel_treasury_sets and
 * relabel_recorded_items use such a map to correct saved JSON and typed items in place. Both
 * return whether anything changed, so a caller can tell if there is something new to store.
 */
#include "ruzad_ived/plugins/clan_treasury/sets.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace treasury_sets_test
{

namespace
{

namespace ts = ruzad_ived::plugins::clan_treasury::sets;
using nlohmann::json;

// One label of each sort: uid 1 with a suffix, uid 2 without one, and uid 3 with an empty name,
// which must leave its items untouched despite the suffix.
const ts::LabelMap LABELS = {
    {1, {.name = "Кольцо", .suffix = "+3"}},
    {2, {.name = "Меч", .suffix = std::nullopt}},
    {3, {.name = "", .suffix = "x"}},
};

TEST(RelabelTreasurySets, rewrites_what_differs_and_keeps_other_keys)
{
    // Well-formed entries are mixed with ones to be passed over: a set without items, items that
    // are not an array, and uids that are negative, fractional or text. Set "d" comes last to show
    // that none of these stops the walk.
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
    // The name is replaced and the missing suffix added, while the unrelated key "keep" survives.
    EXPECT_EQ(a[1], json::parse(R"({"uid": 1, "name": "Кольцо", "suffix": "+3", "keep": true})"));
    EXPECT_EQ(a[2], json::parse(R"({"uid": 2, "name": "Меч"})")) << "a suffix the label lacks goes";
    EXPECT_EQ(a[3], json::parse(R"({"uid": 2, "name": "Меч"})")) << "a missing name is given";
    EXPECT_EQ(a[4], json::parse(R"({"uid": 3, "name": "Шлем", "suffix": "y"})")) << "an unnamed label changes nothing";
    // These uids match no label, so the names stay and the odd entries are not removed.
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
    // Equal labels must report no change, and the copy taken before proves that nothing was
    // written either.
    EXPECT_FALSE(ts::relabel_treasury_sets(matching, LABELS));
    EXPECT_EQ(matching, before);

    json differing = json::parse(R"([{"items": [{"uid": 1, "name": "Другое"}]}])");
    const json kept = differing;
    EXPECT_FALSE(ts::relabel_treasury_sets(differing, {})) << "an empty label map";
    EXPECT_EQ(differing, kept);

    // A value that is not an array at the top holds no sets and gives false instead of throwing.
    for (const char* text : {R"({"items": []})", R"("sets")", "null"})
    {
        json value = json::parse(text);
        EXPECT_FALSE(ts::relabel_treasury_sets(value, LABELS)) << text;
    }
}

TEST(TreasuryPageLabels, take_links_first_and_a_later_link_wins)
{
    namespace tp = ruzad_ived::plugins::clan_treasury::page::treasury;
    // Uid 2 appears twice among the take links and uid 1 once in each list, which tests the order
    // within a list and between the two. Later entries overwrite earlier ones, so four links leave
    // two labels.
    tp::TreasuryPage page;
    page.take_links = {
        {.name = "Кольцо", .link = "a", .suffix = std::nullopt, .uid = 1},
        {.name = "Меч", .link = "b", .suffix = "+1", .uid = 2},
        {.name = "Меч", .link = "c", .suffix = "+2", .uid = 2},
    };
    page.other_links = {{.name = "Кольцо мастера", .link = "d", .suffix = "+5", .uid = 1}};
    const ts::LabelMap labels = ts::page_labels(page);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels.at(1).name, "Кольцо мастера") << "a donate link comes after the take links";
    EXPECT_EQ(labels.at(1).suffix, "+5");
    EXPECT_EQ(labels.at(2).suffix, "+2");
}

TEST(RelabelRecordedItems, the_same_rule_as_the_saved_sets)
{
    using ruzad_ived::plugins::clan_treasury::RecordedItem;
    std::vector<RecordedItem> items = {
        {.uid = 1, .name = "Кольцо", .suffix = "+3"},
        {.uid = 2, .name = "Меч", .suffix = "+1"},
        {.uid = 3, .name = "Шлем", .suffix = "y"},
        {.uid = 9, .name = "Щит", .suffix = std::nullopt},
    };
    // Uid 2 loses its "+1" because its label has no suffix. Uid 3 has an unnamed label and uid 9
    // has none, so both stay as they were; one changed item is enough for true.
    ASSERT_TRUE(ts::relabel_recorded_items(items, LABELS));
    EXPECT_EQ(
        items,
        (std::vector<RecordedItem>{
            {.uid = 1, .name = "Кольцо", .suffix = "+3"},
            {.uid = 2, .name = "Меч", .suffix = std::nullopt},
            {.uid = 3, .name = "Шлем", .suffix = "y"},
            {.uid = 9, .name = "Щит", .suffix = std::nullopt},
        }));
    EXPECT_FALSE(ts::relabel_recorded_items(items, LABELS)) << "a second pass changes nothing";
}

} // namespace

} // namespace treasury_sets_test
