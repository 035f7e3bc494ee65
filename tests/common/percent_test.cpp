/*
 * Checks that percent decoding resolves complete escapes, leaves malformed ones as they are, and
 * undoes the encoder.
 */
#include "common/percent.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace percent_test
{

TEST(Percent, decoding_takes_escapes_of_either_case_and_keeps_broken_ones)
{
    struct Case
    {
        std::string text;
        std::string decoded;
    };

    // Decoding makes one pass: "%2541" gives "%41", which is not decoded again to "A". A plus sign
    // stays a plus sign.
    const std::vector<Case> cases = {
        {"/plugin%3Aapp%7Cversion", "/plugin:app|version"},
        {"/plugin%3aapp%7cversion", "/plugin:app|version"},
        {"a+b", "a+b"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz1", "%zz1"},
        {"%41", "A"},
        {"%2541", "%41"},
        {"%00", std::string(1, '\0')},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(common::percent::percent_decode(c.text), c.decoded) << c.text;
    }
}

TEST(Percent, encoding_and_decoding_round_trip)
{
    const std::string text = "user:p@ss w%rd/\xd0\xaf";
    // Only the round trip is fixed here, not the encoded form.
    EXPECT_EQ(common::percent::percent_decode(common::percent::percent_encode(text)), text);
}

} // namespace percent_test
