#include "ruzad_ived/plugins/chat/parser.hpp"

#include <gtest/gtest.h>

namespace
{

using ruzad_ived::plugins::chat::parser::text_between;

TEST(TextBetween, cuts_from_the_first_start_to_the_next_end)
{
    EXPECT_EQ(text_between("<SPAN>Ник</SPAN> text", "<SPAN>", "</SPAN>"), "Ник");
    EXPECT_EQ(text_between("a[1]b[2]", "[", "]"), "1");
    EXPECT_EQ(text_between("]x[y", "[", "]"), std::nullopt);
    EXPECT_EQ(text_between("no start", "[", "]"), std::nullopt);
    EXPECT_EQ(text_between("[]", "[", "]"), "");
    EXPECT_EQ(text_between("abab", "ab", "ab"), "");
}

} // namespace
