/*
 * Checks how markup is taken out of a text fragment.
 */
#include "ruzad_ived/plugins/gathering/gathering.hpp"

#include <gtest/gtest.h>

namespace gathering_gathering_test
{

namespace
{

using ruzad_ived::plugins::gathering::strip_html_tags;

TEST(StripHtmlTags, removes_tags_and_keeps_line_breaks)
{
    struct Case
    {
        const char* fragment;
        const char* text;
    };

    // Only a whole br tag becomes a line break, in either letter case and with blanks or a slash;
    // bra is dropped like other tags. A bracket that never closes stays as text, and so do
    // entities.
    const Case cases[] = {
        {"Кора<br>дуба", "Кора\nдуба"},
        {"Кора<BR/>дуба", "Кора\nдуба"},
        {"Кора< br / >дуба", "Кора\nдуба"},
        {"Кора<b>дуба</b>", "Корадуба"},
        {"a < b", "a < b"},
        {"x<b>y<z", "xy<z"},
        {"&amp;  two  blanks", "&amp;  two  blanks"},
        {"<bra>x", "x"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(strip_html_tags(c.fragment), c.text) << c.fragment;
    }
}

} // namespace

} // namespace gathering_gathering_test
