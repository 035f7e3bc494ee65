#include "ruzad_ived/plugins/movement/map/graph.hpp"

#include <gtest/gtest.h>

namespace
{

using ruzad_ived::plugins::movement::map::graph::parse_tile_code;

TEST(ParseTileCode, gives_the_canonical_code_or_none)
{
    struct Case
    {
        const char* text;
        std::optional<std::string> code;
    };

    const Case cases[] = {
        {"17-5", "17-5"},
        {" 17 - 05 ", "17-5"},
        {"\u00A017-5\u3000", "17-5"},
        {"99-999", "99-999"},
        {"65535-1", "65535-1"},
        {"17-0", std::nullopt},
        {"0-5", std::nullopt},
        {"17-", std::nullopt},
        {"17", std::nullopt},
        {"17-5-1", std::nullopt},
        {"+17-5", std::nullopt},
        {"17-+5", std::nullopt},
        {"17-65536", std::nullopt},
        {"a-b", std::nullopt},
        {"-", std::nullopt},
        {"1 7-5", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse_tile_code(c.text), c.code) << c.text;
    }
}

} // namespace
