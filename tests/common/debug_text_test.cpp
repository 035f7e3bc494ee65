/*
 * Pins the exact text that the debug formatters write, one family per test: plain values and
 * optionals, quoted strings, records and tuples, durations. The record tests nest the others,
 * since a field's value is text already made by `value` or `quoted`.
 */
#include "common/debug_text.hpp"

#include <gtest/gtest.h>

namespace debug_text_test
{

namespace
{

namespace dt = common::debug_text;
using namespace std::chrono_literals;

TEST(DebugText, optionals_and_plain_values)
{
    EXPECT_EQ(dt::value(std::optional<int>(2)), "Some(2)");
    EXPECT_EQ(dt::value(std::optional<int>()), "None");
    EXPECT_EQ(dt::value(std::optional<std::string>("nick")), "Some(\"nick\")");
    EXPECT_EQ(dt::value(true), "true");
    EXPECT_EQ(dt::value(std::uint64_t{18446744073709551615ULL}), "18446744073709551615");
    // A whole double keeps its `.0`, which tells it from an integer.
    EXPECT_EQ(dt::value(1.0), "1.0");
    EXPECT_EQ(dt::value(0.25), "0.25");
    EXPECT_EQ(dt::value(std::vector<int>{1, 2}), "[1, 2]");
}

TEST(DebugText, quoted_texts_escape_with_backslashes)
{
    EXPECT_EQ(dt::quoted("plain"), "\"plain\"");
    EXPECT_EQ(dt::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(dt::quoted("line\nnext\ttab\r"), "\"line\\nnext\\ttab\\r\"");
    // A control byte with no short escape is written as its hex code in braces, while the letters
    // below pass through unescaped.
    EXPECT_EQ(dt::quoted(std::string_view("\x01", 1)), "\"\\u{1}\"");
    EXPECT_EQ(dt::quoted("Ёжик"), "\"Ёжик\"");
}

TEST(DebugText, records_and_tuples)
{
    EXPECT_EQ(dt::record("Throttled", {{"retry_after_secs", dt::value(30)}}), "Throttled { retry_after_secs: 30 }");
    // With no fields the braces go too.
    EXPECT_EQ(dt::record("Idle", {}), "Idle");
    EXPECT_EQ(
        dt::record("Page", {{"kind", dt::quoted("map")}, {"id", dt::value(std::optional<int>())}}),
        "Page { kind: \"map\", id: None }");
    EXPECT_EQ(dt::tuple("Some", {"1", "2"}), "Some(1, 2)");
}

TEST(DebugText, durations)
{
    struct Case
    {
        std::chrono::nanoseconds value;
        const char* text;
    };

    // The unit is the largest one that the value fills at least once, and trailing zeros of the
    // fraction are dropped: 350100 microseconds give `350.1ms`, 1250 ms give `1.25s`.
    for (const Case& c : {
             Case{15s, "15s"},
             Case{1250ms, "1.25s"},
             Case{std::chrono::microseconds(350100), "350.1ms"},
             Case{1ms, "1ms"},
             Case{std::chrono::microseconds(1500), "1.5ms"},
             Case{1500ns, "1.5µs"},
             Case{10ns, "10ns"},
             Case{0ns, "0ns"},
             Case{std::chrono::nanoseconds(1'000'000'001), "1.000000001s"},
         })
    {
        EXPECT_EQ(dt::duration(c.value), c.text);
    }
    EXPECT_EQ(dt::value(std::chrono::milliseconds(600000)), "600s");
}

} // namespace

} // namespace debug_text_test
