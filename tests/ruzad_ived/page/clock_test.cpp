#include "ruzad_ived/page/clock.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace clock_test
{

namespace
{

using ruzad_ived::page::clock::parse_server_clock;
using ruzad_ived::page::clock::ServerTime;

TEST(ParseServerClock, reads_hour_minute_and_second_of_the_first_date)
{
    struct Case
    {
        std::string frame;
        std::optional<ServerTime> time;
    };

    const std::vector<Case> cases = {
        {"var d = new Date(2025, 0, 15, 13, 5, 9);", ServerTime{13, 5, 9}},
        {"new Date(2025,0,15,24,0,0)", std::nullopt},
        {"new Date(2025, 0, 15, 13, 5)", std::nullopt},
        {"new Date(2025, 0, 15, +7, 05, 9, 500)", ServerTime{7, 5, 9}},
        {"new Date(2025, 0, 15, 13, 60, 0)", std::nullopt},
        {"new Date(2025, 0, 15, 13, -1, 0)", std::nullopt},
        {"new Date(2025, 0, 15, 13, 5, 60)", std::nullopt},
        {"new Date(2025, 0, 15, 23, 59, 59)", ServerTime{23, 59, 59}},
        {"new Date(x, y, z, 0, 0, 0)", ServerTime{0, 0, 0}},
        {"new Date(2025, 0, 15, 256, 0, 0)", std::nullopt},
        {"new Date(2025, 0, 15, , 0, 0)", std::nullopt},
        {"new Date(2025, 0, 15, +, 0, 0)", std::nullopt},
        {"new Date(2025, 0, 15, 1 2, 0, 0)", std::nullopt},
        {"new Date(2025, 0, 15, \u00a01\u00a0, 2, 3)", ServerTime{1, 2, 3}},
        {"new Date(2025, 0, 15, 1, 2, 3", std::nullopt},
        {"new Date()", std::nullopt},
        {"no date", std::nullopt},
        {"new Date(2025, 0, 15, 1, 2, 3); new Date(2025, 0, 15, 4, 5, 6);", ServerTime{1, 2, 3}},
        {"new Date(2025, 0, 15, 99, 2, 3); new Date(2025, 0, 15, 4, 5, 6);", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_server_clock(c.frame), c.time) << c.frame;
    }
}

} // namespace

} // namespace clock_test
