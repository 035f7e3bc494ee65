/*
 * Checks that a sound file name, 64 lower-case hex digits plus a known extension, splits into a
 * 32-byte digest and a format and joins back to the same text.
 */
#include "ruzad_ived/rules/sound_file.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sound_file_test
{

namespace
{

using namespace ruzad_ived::rules::sound_file;

// Two digits make one byte, so digest[1] comes from 11 and digest[31] from the closing 78.
const std::string DIGITS = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";

TEST(SoundFileName, reads_back_every_name_it_writes)
{
    for (const auto& [ext, format] : std::vector<std::pair<std::string, SoundFormat>>{
             {"mp3", SoundFormat::Mp3},
             {"wav", SoundFormat::Wav},
             {"ogg", SoundFormat::Ogg},
             {"flac", SoundFormat::Flac},
         })
    {
        auto file = split_at_dot(DIGITS + "." + ext);
        ASSERT_TRUE(file) << ext;
        EXPECT_EQ(file->format, format);
        EXPECT_EQ(file->digest[0], 0x00);
        EXPECT_EQ(file->digest[1], 0x11);
        EXPECT_EQ(file->digest[31], 0x78);
        EXPECT_EQ(hex_encode_32(*file), DIGITS + "." + ext);
    }
}

TEST(SoundFileName, refuses_anything_but_the_exact_form)
{
    std::string upper = DIGITS;
    // Index 20 holds the first a, so only the case of one digit changes.
    upper[20] = 'A';
    // The lengths tried next to 64 are 63 and 65 digits; the entry with g keeps 64 but holds a
    // character outside hex.
    const std::vector<std::string> refused = {
        DIGITS,
        DIGITS + ".MP3",
        DIGITS + ".mp3.mp3",
        DIGITS + ".mp4",
        DIGITS + ".",
        upper + ".mp3",
        DIGITS.substr(1) + ".mp3",
        DIGITS + "0.mp3",
        DIGITS.substr(0, 63) + "g.mp3",
        "short.mp3",
        "",
    };
    for (const auto& name : refused)
    {
        EXPECT_FALSE(split_at_dot(name)) << name;
    }
}

} // namespace

} // namespace sound_file_test
