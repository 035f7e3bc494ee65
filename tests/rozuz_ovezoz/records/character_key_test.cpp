/*
 * Holds character_key to its alphabet and length limit: accepted text comes back unchanged, and
 * anything else is refused, not cleaned up.
 */
#include "rozuz_ovezoz/records/character_key.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace character_key_test
{

namespace
{

using rozuz_ovezoz::records::character_key::character_key;

TEST(CharacterKey, only_ascii_letters_and_digits_make_a_key)
{
    const std::string longest(rozuz_ovezoz::records::character_key::MAX_KEY_BYTES, '7');
    for (const std::string& raw :
         {std::string("Ab12"), std::string("0"), std::string("Z"), std::string("abcXYZ0123456789"), longest})
    {
        auto key = character_key(raw);
        ASSERT_TRUE(key) << raw;
        EXPECT_EQ(key->text(), raw);
    }
    // The NUL entry gives its length, 5, to keep the digits after the NUL, and its literal is
    // split so that \012 is not read as one octal escape. The entry ending in "7" is one byte over
    // the limit.
    const std::vector<std::string> refused = {
        "",
        "_template",
        "abc-1",
        "ab c",
        " Ab12",
        "Игрок",
        "..",
        "a/b",
        "a\\b",
        std::string(
            "Ab\0"
            "12",
            5),
        "Ab12\n",
        "%41",
        longest + "7",
        std::string(10000, 'a'),
    };
    for (const auto& raw : refused)
    {
        EXPECT_FALSE(character_key(raw)) << raw;
    }
}

} // namespace

} // namespace character_key_test
