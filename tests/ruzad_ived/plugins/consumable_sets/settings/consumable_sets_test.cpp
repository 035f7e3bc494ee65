/*
 * Checks how parse_consumable_sets turns a JSON settings section into a list of consumable sets.
 * An unusable section gives an empty list, a malformed set is left out while its neighbours stay,
 * and a well-formed set still has its items filtered and its counts brought into range. The read
 * helper feeds JSON text through the parser, so the tests differ just in the text they pass and
 * the sets they expect.
 */
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"

#include <gtest/gtest.h>

namespace consumable_sets_test
{

namespace
{

namespace cs = ruzad_ived::plugins::consumable_sets::settings::consumable_sets;
using nlohmann::json;

// json::parse throws on malformed text, so a case has to be valid JSON of the wrong shape. A
// missing section is a null pointer, which this helper cannot produce.
std::vector<cs::ConsumableSet> read(const char* section)
{
    auto value = json::parse(section);
    return cs::parse_consumable_sets(&value);
}

TEST(ConsumableSets, an_unusable_section_gives_no_sets)
{
    EXPECT_TRUE(cs::parse_consumable_sets(nullptr).empty());
    // The sets must sit in an array under the key "sets" of an object; a bare array, a null or an
    // object in that place gives nothing.
    for (auto section : {R"({})", R"({"sets": {"a": 1}})", R"({"sets": null})", R"([[]])", R"("sets")"})
    {
        EXPECT_TRUE(read(section).empty()) << section;
    }
}

TEST(ConsumableSets, reads_sets_with_defaults_and_in_array_form)
{
    // In array form the position decides: id, name, items, confirm. Items and confirm may be
    // absent and then read as empty and false. An item may be an object or a pair, even mixed in
    // one list, and an unknown key such as "extra" is ignored.
    auto sets = read(R"({"sets": [
        {"id": "s1", "name": "Набор", "extra": 1},
        ["s2", "Второй"],
        ["s3", "Третий", [["sushi", 2], {"item": "zelye_zhizni", "count": 5}], true]
    ]})");
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0], (cs::ConsumableSet{"s1", "Набор", {}, false}));
    EXPECT_EQ(sets[1], (cs::ConsumableSet{"s2", "Второй", {}, false}));
    EXPECT_EQ(sets[2], (cs::ConsumableSet{"s3", "Третий", {{"sushi", 2}, {"zelye_zhizni", 5}}, true}));
}

TEST(ConsumableSets, skips_a_set_that_does_not_read_as_a_whole)
{
    struct Case
    {
        const char* set;
        const char* why;
    };

    // One bad item drops its whole set: in the 300 case the first item is good, yet no set with a
    // shortened item list comes back. An explicit null for confirm is refused too, although
    // leaving the key out is fine.
    const Case cases[] = {
        {R"({"name": "n"})", "no id"},
        {R"({"id": "x"})", "no name"},
        {R"({"id": 5, "name": "n"})", "id not a text"},
        {R"({"id": "x", "name": "n", "confirm": "yes"})", "confirm not a boolean"},
        {R"({"id": "x", "name": "n", "confirm": null})", "confirm null"},
        {R"({"id": "x", "name": "n", "items": {}})", "items not an array"},
        {R"({"id": "x", "name": "n", "items": [{"item": "sushi", "count": 1}, {"item": "sushi", "count": 300}]})",
         "count above 255"},
        {R"({"id": "x", "name": "n", "items": [{"item": "sushi", "count": -1}]})", "negative count"},
        {R"({"id": "x", "name": "n", "items": [{"item": "sushi", "count": 1.5}]})", "fractional count"},
        {R"({"id": "x", "name": "n", "items": [{"item": "sushi"}]})", "no count"},
        {R"({"id": "x", "name": "n", "items": [["sushi", 1, 2]]})", "item array too long"},
        {R"(["x", "n", [], false, 1])", "set array too long"},
        {R"(["x"])", "array without name"},
        {R"("x")", "a text"},
    };
    for (const auto& c : cases)
    {
        // The bad set stands between the good sets "a" and "b", so finding exactly these two shows
        // that reading goes on after a failure and keeps the order.
        auto text = std::string(R"({"sets": [{"id": "a", "name": "A"}, )") + c.set + R"(, ["b", "B"]]})";
        auto sets = read(text.c_str());
        ASSERT_EQ(sets.size(), 2u) << c.why;
        EXPECT_EQ(sets[0].id, "a") << c.why;
        EXPECT_EQ(sets[1].id, "b") << c.why;
    }
}

TEST(ConsumableSets, keeps_catalog_items_only_and_brings_counts_into_range)
{
    // A count that fits 0 to 255 is moved into 1 to 99 (0 gives 1, 150 and 255 give 99), whereas
    // 300 would cost the whole set. Item ids match by exact spelling, so "SUSHI" and "Суши" fall
    // out without harming the set.
    auto sets = read(R"({"sets": [
        {"id": "x", "name": "n", "items": [
            {"item": "sushi", "count": 2}, {"item": "Суши", "count": 1}, {"item": "zelye_sily", "count": 0},
            {"item": "SUSHI", "count": 1}, {"item": "samogon", "count": 150}, {"item": "samogon", "count": 255}]},
        {"id": "", "name": "", "items": [{"item": "nothing", "count": 1}]},
        {"id": "", "name": "dup"}
    ]})");
    // Empty and repeated ids are kept, so an id does not identify a set uniquely after parsing.
    // Repeated items are not merged either.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(
        sets[0].items,
        (std::vector<cs::ConsumableSetItem>{{"sushi", 2}, {"zelye_sily", 1}, {"samogon", 99}, {"samogon", 99}}));
    EXPECT_TRUE(sets[1].items.empty());
    EXPECT_EQ(sets[2].name, "dup");
}

} // namespace

} // namespace consumable_sets_test
