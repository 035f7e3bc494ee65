/*
 * Holds the order-keeping JSON reader to the behaviour of nlohmann's ordered_json, which serves as
 * the reference. Parsing must keep members in the order of the text, give a repeated name its
 * first place and its last value, and fail on anything that is not exactly one JSON value.
 * Conversion from an already parsed value is compared with re-reading that value's own dump.
 */
#include "common/ordered_read.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ordered_read_test
{

using nlohmann::ordered_json;

TEST(OrderedRead, reads_as_nlohmanns_own_order_keeping_reader_does)
{
    const std::vector<std::string> texts = {
        R"({"z":1,"a":2,"m":{"y":[1,2,{"b":null,"a":true}],"x":"t"}})",
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1},"b":0,"a":[1]})",
        R"([{"k":1,"k":{"k":2,"k":3}}, [], {}, "s", -1, 18446744073709551615, 0.5, false])",
        R"("plain")",
        " 42 ",
        R"({"":1,"\u0000":2,"é":3})",
    };
    for (const auto& text : texts)
    {
        const auto read = common::ordered_read::parse(text);
        ASSERT_TRUE(read) << text;
        const auto expected = ordered_json::parse(text);
        EXPECT_EQ(*read, expected) << text;
        // Numbers of different types can compare equal, as 1 and 1.0 do; the dumped text tells
        // them apart.
        EXPECT_EQ(read->dump(), expected.dump()) << text;
    }
}

TEST(OrderedRead, keeps_the_order_and_the_last_value_of_a_large_objects_members)
{
    // Past the size where names are looked up one by one: repeats at both
    // ends of the object still find their first place.
    std::string text = "{";
    std::vector<std::string> order;
    for (int i = 0; i < 5000; ++i)
    {
        // 7919 shares no factor with 5000, so the 5000 names are all different but come in
        // scattered order: m0 at i = 0, m2919 at i = 1, and m1 only at i = 2679.
        const std::string name = fmt::format("m{}", (i * 7919) % 5000);
        text += fmt::format(R"("{}":{},)", name, i);
        order.push_back(name);
    }
    // The loop left a comma after its last member, so the two repeats can follow directly. They
    // replace values and add no members, so the size stays 5000.
    text += R"("m0":"last","m4999":"end"})";
    const auto read = common::ordered_read::parse(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), order.size());
    std::size_t at = 0;
    for (const auto& [name, value] : read->items())
    {
        ASSERT_EQ(name, order[at++]);
    }
    EXPECT_EQ((*read)["m0"], "last");
    EXPECT_EQ((*read)["m4999"], "end");
    EXPECT_EQ((*read)["m1"], 2679);
}

TEST(OrderedRead, takes_a_value_over_as_its_text_would_read)
{
    const std::vector<std::string> texts = {
        R"({"z":1,"a":[true,null,{"y":-2,"b":0.25}],"m":{"x":"t","c":18446744073709551615}})",
        R"([])",
        R"({})",
        R"("s")",
    };
    for (const auto& text : texts)
    {
        // nlohmann::json sorts names, so the expected order is that of value.dump() (a, m, z) and
        // not that of the text above.
        const auto value = nlohmann::json::parse(text);
        const auto taken = common::ordered_read::from_value(value);
        EXPECT_EQ(taken, ordered_json::parse(value.dump())) << text;
        EXPECT_EQ(taken.dump(), value.dump()) << text;
    }
}

TEST(OrderedRead, refuses_what_is_no_json)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero byte and what follows it. As a C string that entry
    // would end after the first "{}" and be valid JSON.
    for (const std::string& text : {""s, "{"s, R"({"a":})"s, "[1,]"s, "{} {}"s, "{}\0{}"s, "nul"s})
    {
        EXPECT_FALSE(common::ordered_read::parse(text)) << testing::PrintToString(text);
    }
}

} // namespace ordered_read_test
