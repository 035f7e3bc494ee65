/*
 * Compares two key-sorting helpers with the longer route they must match, a conversion through
 * `nlohmann::json`, whose objects are ordered by key. The first test covers plain sorting; the
 * second also covers strings and keys with ill-formed UTF-8, where the reference is a dump that
 * replaces bad bytes, parsed again.
 */
#include "common/json_order.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace common_json_order_test
{

namespace
{

using nlohmann::ordered_json;

TEST(SortedByKey, dumps_as_a_round_trip_through_the_sorted_value_does)
{
    // Keys sort by their bytes, so the mixed row comes out as the empty key, `10`, `9`, `B`, `_`,
    // `a`, `e`, `ё`.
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
        // The dumped text shows the key order, which the comparison of sorted values below cannot
        // see; that one checks that no value is changed or lost.
        EXPECT_EQ(sorted.dump(), ordered_json(nlohmann::json(value)).dump()) << text;
        EXPECT_EQ(nlohmann::json(sorted), nlohmann::json(value)) << text;
    }
}

// What a reader of the dumped text gets back: keys in order, ill-formed
// bytes replaced.
std::string round_trip_text(const ordered_json& value)
{
    // A dump in the default strict mode throws on ill-formed UTF-8, so the replacing handler is
    // needed here.
    return nlohmann::json::parse(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace)).dump();
}

TEST(SortedTextReplaced, dumps_as_the_text_round_trip_reads_it_back)
{
    // Puts `z` before the given key and `a` after it, so the members never start out in order.
    auto object = [](std::string key, ordered_json value) {
        ordered_json out = ordered_json::object();
        out["z"] = 1;
        out[std::move(key)] = std::move(value);
        out["a"] = ordered_json::array({"x", 2.5, -3, nullptr});
        return out;
    };
    // Holds a lead byte without its continuation, a byte that UTF-8 never uses and an encoded
    // surrogate. The literal is split because the `e` of `end` would otherwise be read as part of
    // the hex escape.
    const std::string bad = "ab\xC3(\xFF\xED\xA0\x80"
                            "end";
    const std::vector<std::pair<std::string, ordered_json>> cases{
        {"a scalar", ordered_json(7)},
        {"well-formed text", ordered_json("ё \"quoted\" \x01")},
        {"ill-formed text", ordered_json(bad)},
        {"nested well-formed members", object("m", object("ё", ordered_json::array({"tail"})))},
        {"an ill-formed string deep down", object("m", object("k", ordered_json::array({bad})))},
        {"an ill-formed key deep down", object("m", object(bad, 1))},
        {"numbers of every kind", ordered_json::parse(R"({"u":18446744073709551615,"i":-5,"f":0.1,"t":true})")},
        {"an overlong form", ordered_json(std::string("\xC0\xAF"))},
        {"a cut-off character at the end", object("m", std::string("ок\xD0"))},
    };
    for (const auto& [label, value] : cases)
    {
        const ordered_json replaced = common::json_order::sorted_text_replaced(value);
        EXPECT_EQ(replaced.dump(), round_trip_text(value)) << label;
        EXPECT_EQ(nlohmann::json(replaced), nlohmann::json::parse(round_trip_text(value))) << label;
    }
}

} // namespace

} // namespace common_json_order_test
