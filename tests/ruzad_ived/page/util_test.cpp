#include "ruzad_ived/page/util.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace plugins_util_test
{

namespace
{

namespace util = ruzad_ived::page::util;
using nlohmann::json;

TEST(UrlEncodeCp1251, percent_encodes_windows_1251_bytes)
{
    struct Case
    {
        const char* value;
        std::optional<char32_t> space;
        const char* encoded;
    };

    const Case cases[] = {
        {"", U'+', ""},
        {"Привет мир", U'+', "%CF%F0%E8%E2%E5%F2+%EC%E8%F0"},
        {"Привет мир", std::nullopt, "%CF%F0%E8%E2%E5%F2%20%EC%E8%F0"},
        {"ё", std::nullopt, "%B8"},
        {"Ё", std::nullopt, "%A8"},
        {"№", std::nullopt, "%B9"},
        {"€", std::nullopt, "%88"},
        {"a+b", U'+', "a%2Bb"},
        {"ä", U'+', "%26%23228%3B"},
        {"\U0001F600", std::nullopt, "%26%23128512%3B"},
        {"A-Z_a.z~*", std::nullopt, "A-Z_a.z%7E%2A"},
        {"я", std::nullopt, "%FF"},
        {"a b", U'·', "a·b"},
        {"\t\n&=?", U'+', "%09%0A%26%3D%3F"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(util::url_encode_cp1251(c.value, c.space), c.encoded) << c.value;
    }
}

TEST(JsonIsUnsignedInt, accepts_non_negative_integers_and_digit_texts)
{
    struct Case
    {
        json value;
        std::optional<std::uint64_t> number;
    };

    const Case cases[] = {
        {json(0), 0},
        {json(7), 7},
        {json(18446744073709551615ull), 18446744073709551615ull},
        {json(-1), std::nullopt},
        {json(1.5), std::nullopt},
        {json(2.0), std::nullopt},
        {json(" 42 "), 42},
        {json("\u00A042\t"), 42},
        {json("+42"), 42},
        {json("-42"), std::nullopt},
        {json("+"), std::nullopt},
        {json("-"), std::nullopt},
        {json(""), std::nullopt},
        {json("0x10"), std::nullopt},
        {json("4 2"), std::nullopt},
        {json("++4"), std::nullopt},
        {json("1.0"), std::nullopt},
        {json("18446744073709551615"), 18446744073709551615ull},
        {json("18446744073709551616"), std::nullopt},
        {json("00000000000000000001"), 1},
        {json(true), std::nullopt},
        {json(nullptr), std::nullopt},
        {json::array({1}), std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(util::json_is_unsigned_int(c.value), c.number) << c.value.dump();
    }
}

TEST(FieldOrDash, picks_one_field_of_an_at_separated_text)
{
    EXPECT_EQ(util::field_or_dash("a@b@c", 2), "c");
    EXPECT_EQ(util::field_or_dash("a@b@c", 0), "a");
    EXPECT_EQ(util::field_or_dash("a@b@c", 3), "—");
    EXPECT_EQ(util::field_or_dash("a@@c", 1), "");
    EXPECT_EQ(util::field_or_dash("plain", 0), "plain");
    EXPECT_EQ(util::field_or_dash("", 0), "");
    EXPECT_EQ(util::field_or_dash("a@", 1), "");
}

TEST(KeepLastLines, cuts_a_journal_to_its_last_non_blank_lines)
{
    EXPECT_EQ(util::keep_last_lines("a\nb\nc\n", 3), std::nullopt);
    EXPECT_EQ(util::keep_last_lines("a\n\nb\n  \nc\nd\ne", 2), "d\ne\n");
    EXPECT_EQ(util::keep_last_lines("a\r\nb\r\nc\r\n", 2), "b\nc\n");
    EXPECT_EQ(util::keep_last_lines(" a \nb\n", 1), "b\n");
    EXPECT_EQ(util::keep_last_lines(" a \nb\n c", 2), "b\n c\n");
    EXPECT_EQ(util::keep_last_lines("a\nb", 0), std::nullopt);
    EXPECT_EQ(util::keep_last_lines("", 1), std::nullopt);
}

} // namespace

} // namespace plugins_util_test
