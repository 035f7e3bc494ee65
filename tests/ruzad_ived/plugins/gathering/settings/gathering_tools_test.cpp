/*
 * Checks how a list of tool names is read from a settings section, with one sickle left out
 * whatever the user wrote.
 */
#include "ruzad_ived/plugins/gathering/settings/gathering_tools.hpp"

#include <gtest/gtest.h>

namespace gathering_tools_test
{

namespace
{

namespace g = ruzad_ived::plugins::gathering::settings::gathering_tools;
using nlohmann::json;
using Names = std::vector<std::string>;

TEST(GatheringTools, drops_the_barred_sickle_under_any_spelling)
{
    struct Case
    {
        const char* section;
        Names expected;
    };

    // Letter case, double blanks and a suffix such as (+2) do not hide the barred name, but the
    // shorter name in the third row is another tool and stays. Items that are not strings are
    // skipped; a missing key or a value that is not an array gives an empty list.
    const Case cases[] = {
        {R"({"axes": ["Мачете", "Серп Чародея Алхимика", "Топор дровосека"]})", {"Мачете", "Топор дровосека"}},
        {R"j({"axes": ["серп  чародея алхимика (+2)"]})j", {}},
        {R"({"axes": ["СЕРП ЧАРОДЕЯ АЛХИМИКА", "Серп Чародея"]})", {"Серп Чародея"}},
        {R"({"axes": ["Мачете", 5, null]})", {"Мачете"}},
        {R"({"axes": "Мачете"})", {}},
        {R"({"knives": ["Серп"]})", {}},
        {R"({"axes": []})", {}},
    };
    for (const auto& c : cases)
    {
        auto section = json::parse(c.section);
        EXPECT_EQ(g::read_gathering_tool_list(&section, "axes"), c.expected) << c.section;
    }
    EXPECT_TRUE(g::read_gathering_tool_list(nullptr, "knives").empty());
}

} // namespace

} // namespace gathering_tools_test
