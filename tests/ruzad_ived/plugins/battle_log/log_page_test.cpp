/*
 * Checks how read_fight_log_page turns the script variables of a fight page into one record. The
 * first test compares a complete page field by field. The second runs a table of short or odd
 * pages, where some gaps get a fallback value and others make the whole read fail.
 */
#include "ruzad_ived/plugins/battle_log/log_page.hpp"

#include <string>

#include <gtest/gtest.h>

namespace log_page_test
{

namespace
{

using namespace ruzad_ived::plugins::battle_log::log_page;

TEST(FightLogPage, reads_the_place_the_header_the_entries_and_the_sides)
{
    // The first logs element, an array, becomes the header, so three elements leave two entries.
    // The comma before the closing bracket is tolerated.
    const std::string page = "<script>var params = [3, 0, \"F1\", 2];\n"
                             "var logs = [[\"1797498000\", 4], \"a\", [\"b\", 1],];\n"
                             "var lives_g1 = [[1, \"me\"]];\nvar lives_g2 = [[2, \"foe\"]];</script>";
    auto read = read_fight_log_page(page);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->page, 2u);
    EXPECT_EQ(read->pages, 3u);
    EXPECT_EQ(read->params_text, "F1");
    EXPECT_EQ(read->header, (FightHeader{.started_at = 1797498000, .kind = 4}));
    ASSERT_EQ(read->entries.size(), 2u);
    EXPECT_EQ(read->entries[0], "a");
    EXPECT_EQ(read->entries[1], nlohmann::json::array({"b", 1}));
    EXPECT_EQ(read->g1, nlohmann::json::parse(R"([[1,"me"]])"));
    EXPECT_EQ(read->g2, nlohmann::json::parse(R"([[2,"foe"]])"));
}

TEST(FightLogPage, falls_back_by_the_rules_and_refuses_an_unreadable_place)
{
    struct Case
    {
        const char* page;
        bool readable;
        std::uint32_t page_no;
        std::uint32_t pages;
        bool header;
    };

    // A missing or non-numeric fourth element of params gives page 1. The page count saturates at
    // 4294967295, or becomes 0 for a text. The third element must exist and may be the number 5
    // but not an array, otherwise nothing is returned.
    const Case cases[] = {
        {R"(var params = [2, 0, "F"];)", true, 1, 2, false},
        {R"(var params = [99999999999, 0, "F", "x"]; var logs = [7];)", true, 1, 4294967295u, false},
        {R"(var params = ["no", 0, 5]; var logs = [[12]];)", true, 1, 0, true},
        {"var params = [2, 0];", false, 0, 0, false},
        {"var params = [2, 0, [1]];", false, 0, 0, false},
        {"var logs = [];", false, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        auto read = read_fight_log_page(c.page);
        ASSERT_EQ(read.has_value(), c.readable) << c.page;
        if (!read)
        {
            continue;
        }
        EXPECT_EQ(read->page, c.page_no) << c.page;
        EXPECT_EQ(read->pages, c.pages) << c.page;
        EXPECT_EQ(read->header.has_value(), c.header) << c.page;
        if (read->header)
        {
            // A header array holding just [12] still counts, with kind falling back to 0.
            EXPECT_EQ(read->header->kind, 0) << c.page;
        }
    }
}

} // namespace

} // namespace log_page_test
