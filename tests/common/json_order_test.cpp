#include "common/json_order.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace common_json_order_test
{

namespace
{

using nlohmann::ordered_json;

TEST(SortedByKey, dumps_as_a_round_trip_through_the_sorted_value_does)
{
    const std::vector<std::string> texts{
        R"(null)",
        R"(7)",
        R"("text")",
        R"([])",
        R"({})",
        R"({"b":1,"a":2,"c":3})",
        R"({"z":{"y":[{"q":1,"p":{"n":null,"m":[3,{"k":1,"j":2}]}}],"x":true},"a":-1.5})",
        R"([{"b":1,"a":2},[{"d":0,"c":1}],"s",4])",
        R"({"B":1,"a":2,"_":3,"ё":4,"e":5,"10":6,"9":7,"":8})",
        R"({"big":18446744073709551615,"neg":-9223372036854775808,"f":0.1})",
    };
    for (const std::string& text : texts)
    {
        const ordered_json value = ordered_json::parse(text);
        const ordered_json sorted = common::json_order::sorted_by_key(value);
        EXPECT_EQ(sorted.dump(), ordered_json(nlohmann::json(value)).dump()) << text;
        EXPECT_EQ(nlohmann::json(sorted), nlohmann::json(value)) << text;
    }
}

} // namespace

} // namespace common_json_order_test
