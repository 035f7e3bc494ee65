/*
 * Runs a table of HTTP date texts through the parser and compares the Unix seconds, or the empty
 * optional for a refused text; a second test feeds a text that is too long.
 */
#include "common/http_date.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace http_date_test
{

namespace
{

using common::http_date::parse_http_date;

TEST(HttpDate, reads_the_three_forms)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> secs;
    };

    // The first three rows name one moment: 1704067200 for the start of 2024 plus 21 hours, 75600
    // seconds, is 1704142800. The epoch itself reads as 0, and one second earlier is refused.
    const std::vector<Case> cases = {
        {"Mon, 01 Jan 2024 21:00:00 GMT", 1704142800},
        {"Monday, 01-Jan-24 21:00:00 GMT", 1704142800},
        {"Mon Jan  1 21:00:00 2024", 1704142800},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Thu, 29 Feb 2024 12:00:00 GMT", 1709208000},
        {"Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt},
        {"Thu, 30 Feb 2024 12:00:00 GMT", std::nullopt},
        {"Mon, 01 Jan 2024 24:00:00 GMT", std::nullopt},
        {"Mon, 01 Jan 2024 21:00:00 UTC", std::nullopt},
        {"Mon, 01 Jan 2024 21:00:00 GMT ", std::nullopt},
        {"Mon, 01 Jan 2024 21:00:00 G\x01T", std::nullopt},
        {"Mon, 1 Jan 2024 21:00:00 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parse_http_date(c.text), c.secs) << c.text;
    }
}

TEST(HttpDate, refuses_values_past_the_limit)
{
    // The date alone has 29 characters, so the padded text is past the limit whatever the constant
    // holds.
    const std::string padded = "Mon, 01 Jan 2024 21:00:00 GMT" + std::string(common::http_date::HTTP_DATE_LIMIT, ' ');
    EXPECT_EQ(parse_http_date(padded), std::nullopt);
}

} // namespace

} // namespace http_date_test
