// Reading the treasury item lists the front end sends.

#include "ruzad_ived/plugins/clan_treasury/clan_treasury.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace clan_treasury_test
{

namespace
{

namespace ct = ruzad_ived::plugins::clan_treasury;
using nlohmann::json;

TEST(RecordedItems, objects_and_arrays_read_alike_and_a_null_suffix_is_none)
{
    // An array element is read by position as uid, name and an optional suffix, and an unknown key
    // such as "extra" is ignored. The first two elements read alike and both stay, so the list
    // keeps duplicates and order.
    const auto read = ct::read_recorded_items(json::parse(R"([
        {"uid": 5, "name": "Меч", "extra": 1},
        [5, "Меч"],
        {"uid": 6, "name": "Щит", "suffix": null},
        [7, "Шлем", "+2"],
        [8, "Кольцо", null]
    ])"));
    ASSERT_TRUE(read) << read.error();
    const std::vector<ct::RecordedItem> want{
        {.uid = 5, .name = "Меч", .suffix = std::nullopt},
        {.uid = 5, .name = "Меч", .suffix = std::nullopt},
        {.uid = 6, .name = "Щит", .suffix = std::nullopt},
        {.uid = 7, .name = "Шлем", .suffix = "+2"},
        {.uid = 8, .name = "Кольцо", .suffix = std::nullopt},
    };
    EXPECT_EQ(*read, want);
    // The uid comes before the name here, so the keys keep the order of writing rather than the
    // alphabetical one nlohmann::json uses by default.
    EXPECT_EQ(ct::recorded_item_json((*read)[2]).dump(), R"({"uid":6,"name":"Щит"})")
        << "a suffix that is none is left out, never written as null";
    EXPECT_EQ(ct::recorded_item_json((*read)[3]).dump(), R"({"uid":7,"name":"Шлем","suffix":"+2"})");
}

TEST(RecordedItems, one_bad_element_refuses_the_whole_list)
{
    struct Case
    {
        const char* value;
        const char* error_part;
    };

    // In the row [[1, "ok"], 5] the first element is good and still nothing is returned. An array
    // element needs two or three members, so one or four are refused, and a lone object is not
    // taken for a list of one.
    const Case cases[] = {
        {R"([{"uid": -1, "name": "a"}])", "expected u64"},
        {R"([{"uid": 1.5, "name": "a"}])", "expected u64"},
        {R"([{"uid": "7", "name": "a"}])", "expected u64"},
        {R"([{"uid": 7, "name": 3}])", "expected a string"},
        {R"([{"name": "a"}])", "missing field `uid`"},
        {R"([{"uid": 7}])", "missing field `name`"},
        {R"([[7]])", "struct RecordedItem with 3 elements"},
        {R"([[7, "a", "b", "c"]])", "fewer elements in array"},
        {R"([[7, "a", 3]])", "expected a string"},
        {R"([[1, "ok"], 5])", "expected struct RecordedItem"},
        {R"({"uid": 7, "name": "a"})", "expected a sequence"},
    };
    for (const Case& c : cases)
    {
        const auto read = ct::read_recorded_items(json::parse(c.value));
        ASSERT_FALSE(read) << c.value;
        // Searches for a part of the message, so the wording around it may change without breaking
        // the test.
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.value << ": " << read.error();
    }
}

TEST(RecordedItems, an_append_target_reads_as_an_object_or_a_pair)
{
    // The two forms are crossed on purpose: the object holds an array item and the pair holds an
    // object item, and both must give equal targets.
    const auto object = ct::read_append_target(json::parse(R"({"id": "s1", "items": [[1, "a"]]})"));
    const auto pair = ct::read_append_target(json::parse(R"(["s1", [{"uid": 1, "name": "a"}]])"));
    ASSERT_TRUE(object) << object.error();
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(*object, *pair);
    EXPECT_EQ(object->id, "s1");
    // The id has to be there and be a string, so a missing one, the number 1 and a bare string are
    // all refused.
    EXPECT_FALSE(ct::read_append_target(json::parse(R"({"items": []})")));
    EXPECT_FALSE(ct::read_append_target(json::parse(R"([1, []])")));
    EXPECT_FALSE(ct::read_append_target(json::parse(R"("s1")")));
}

} // namespace

} // namespace clan_treasury_test
