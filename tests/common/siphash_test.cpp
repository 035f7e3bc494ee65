#include "common/siphash.hpp"

#include <string>

#include <gtest/gtest.h>

namespace siphash_test
{

namespace
{

// The asset cache names its files with this value, so it must never move.
TEST(SipHash13, a_known_value_with_zero_keys)
{
    EXPECT_EQ(common::siphash13("abc\xff"), 0xef09e0f4895a251dULL);
}

TEST(SipHash13, pieces_hash_as_the_whole)
{
    const std::string text = "the bytes of a battle page, longer than one word of eight";
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
    {
        common::SipHash13 hash;
        hash.write(std::string_view(text).substr(0, cut));
        hash.write(std::string_view(text).substr(cut));
        EXPECT_EQ(hash.finish(), common::siphash13(text)) << cut;
    }
    EXPECT_NE(common::siphash13(""), common::siphash13(std::string(1, '\0')));
}

} // namespace

} // namespace siphash_test
