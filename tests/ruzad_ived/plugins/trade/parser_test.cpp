#include "ruzad_ived/plugins/trade/parser.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using ruzad_ived::plugins::trade::parser::parse_milli_amount;

TEST(ParseMilliAmount, reads_thousandths)
{
    struct Case
    {
        std::string text;
        std::optional<std::uint64_t> milli;
    };

    const std::vector<Case> cases = {
        {"12", 12000},
        {" 12.5 ", 12500},
        {"0,125", 125},
        {".5", 500},
        {"7.", 7000},
        {"3 NV", 3000},
        {"12.5x", 12500},
        {"0.1250", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"x1", std::nullopt},
        {"18446744073709551", 18446744073709551000u},
        {"18446744073709551.615", 18446744073709551615u},
        {"18446744073709551.616", std::nullopt},
        {"18446744073709552", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_milli_amount(c.text), c.milli) << c.text;
    }
}

} // namespace
