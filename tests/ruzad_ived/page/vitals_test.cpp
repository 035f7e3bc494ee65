#include "ruzad_ived/page/vitals.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using ruzad_ived::page::vitals::PageVitals;
using ruzad_ived::page::vitals::parse_inshp;

TEST(ParseInshp, reads_four_to_six_numbers_rounded_down_and_held_in_range)
{
    struct Case
    {
        std::string page;
        std::optional<PageVitals> vitals;
    };

    const std::vector<Case> cases = {
        {"var inshp = [120, 150, 30, 40, 600];", PageVitals{120, 150, 30, 40, 600, 0}},
        {"var inshp = [99.9, -3, 1e10, 40, 1, 2, 3];", PageVitals{99, 0, 4294967295u, 40, 1, 2}},
        {"var inshp = [1, 2, 3];", std::nullopt},
        {"var inshp = [];", std::nullopt},
        {"var inshp = [1, 2, \"3\", 4];", std::nullopt},
        {"var inshp = [1, 2, null, 4];", std::nullopt},
        {"var inshp = [1, 2, 3, 4", std::nullopt},
        {"var inshp = [1 2 3 4];", std::nullopt},
        {"no bar", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_inshp(c.page), c.vitals) << c.page;
    }
}

} // namespace
