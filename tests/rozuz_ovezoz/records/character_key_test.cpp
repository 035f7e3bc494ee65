#include "rozuz_ovezoz/records/character_key.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace character_key_test
{

namespace
{

using rozuz_ovezoz::character_key::character_key;

TEST(CharacterKey, only_ascii_letters_and_digits_make_a_key)
{
    for (const std::string raw : {"Ab12", "0", "Z", "abcXYZ0123456789"})
    {
        auto key = character_key(raw);
        ASSERT_TRUE(key) << raw;
        EXPECT_EQ(key->text(), raw);
    }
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
    };
    for (const auto& raw : refused)
    {
        EXPECT_FALSE(character_key(raw)) << raw;
    }
}

} // namespace

} // namespace character_key_test
