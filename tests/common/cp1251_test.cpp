#include "common/cp1251.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "common/utf8.hpp"

namespace cp1251_test
{

namespace
{

namespace cp1251 = common::cp1251;

TEST(Cp1251Decode, reads_windows_1251_unless_a_byte_order_mark_says_otherwise)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };

    const Case cases[] = {
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"\xEF\xBB\xBF"
         "Привет",
         "Привет"},
        {"\xFF\xFE", ""},
        {"\xFE\xFF", ""},
        {"\xEF\xBB", "п»"},
        {"\xFF", "я"},
        {"", ""},
        {"\x98", "\u0098"},
        {"\xA0\xA8\xB8\xB9\x88", "\u00A0Ёё№€"},
        {"\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "a\uFFFDb"},
        // Each maximal ill-formed part is one replacement.
        {"\xEF\xBB\xBF"
         "\xE2\x82"
         "x\xF0\x9F\x98",
         "\uFFFDx\uFFFD"},
        {"\xEF\xBB\xBF"
         "\xED\xA0\x80",
         "\uFFFD\uFFFD\uFFFD"},
        {std::string(
             "\xFF\xFE"
             "A\0\x1F\x04",
             6),
         "AП"},
        {std::string("\xFE\xFF\0A\x04\x1F", 6), "AП"},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
        // A lone surrogate and an odd last byte.
        {std::string(
             "\xFF\xFE\x3D\xD8"
             "A\0",
             6),
         "\uFFFDA"},
        {std::string(
             "\xFF\xFE"
             "A\0B",
             5),
         "A\uFFFD"},
        {std::string("\xFF\xFE\x3D\xD8", 4), "\uFFFD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(cp1251::decode(c.bytes), c.text) << testing::PrintToString(c.bytes);
    }
}

TEST(Cp1251Decode, every_byte_round_trips_through_the_encoder)
{
    for (int b = 0; b < 256; ++b)
    {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = cp1251::decode_windows_1251(byte);
        EXPECT_EQ(cp1251::encode(text), byte) << b;
    }
}

TEST(Cp1251Decode, each_byte_is_the_character_the_decoder_writes)
{
    for (int b = 0; b < 256; ++b)
    {
        std::string written;
        common::utf8::append(written, cp1251::code_point(static_cast<unsigned char>(b)));
        EXPECT_EQ(written, cp1251::decode_windows_1251(std::string(1, static_cast<char>(b)))) << b;
    }
}

TEST(Cp1251Decode, tells_the_byte_order_marks_it_follows)
{
    struct Case
    {
        std::string bytes;
        bool marked;
    };

    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "a",
         true},
        {"\xEF\xBB\xBF", true},
        {"\xFF\xFE", true},
        {"\xFE\xFF"
         "ab",
         true},
        {"\xEF\xBB", false},
        {"\xFF", false},
        {"a"
         "\xFF\xFE",
         false},
        {"\xFE\xFE", false},
        {"", false},
        {"<html>", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(cp1251::has_byte_order_mark(c.bytes), c.marked) << testing::PrintToString(c.bytes);
        if (!c.marked)
        {
            EXPECT_EQ(cp1251::decode(c.bytes), cp1251::decode_windows_1251(c.bytes));
        }
    }
}

TEST(Cp1251Decode, a_text_reads_as_its_bytes_read_one_by_one)
{
    // Runs of ASCII of every length around the eight-byte steps, between
    // bytes of the upper half.
    std::string bytes;
    std::string expected;
    unsigned seed = 7;
    for (int i = 0; i < 4000; ++i)
    {
        seed = seed * 1103515245 + 12345;
        const auto run = (seed >> 16) % 19;
        for (unsigned j = 0; j < run; ++j)
        {
            bytes.push_back(static_cast<char>('a' + j));
        }
        bytes.push_back(static_cast<char>(0x80 + (seed >> 8) % 128));
    }
    for (const char b : bytes)
    {
        expected += cp1251::decode_windows_1251(std::string(1, b));
    }
    EXPECT_EQ(cp1251::decode_windows_1251(bytes), expected);
    EXPECT_EQ(cp1251::decode_windows_1251(""), "");
    EXPECT_EQ(cp1251::decode_windows_1251(std::string(17, 'x')), std::string(17, 'x'));
    EXPECT_EQ(cp1251::decode_windows_1251("\xc0\xff"), "\xd0\x90\xd1\x8f");
}

// The decoder copies ASCII by blocks of sixteen and takes a run of other
// bytes with a step of its own for the letters C0 to FF: each case ends a
// run of ASCII just before, at or after a block's end, then a run of the
// upper half, then more ASCII; the bytes read one at a time are the
// reference.
TEST(Cp1251Decode, runs_that_end_around_the_blocks_read_as_their_bytes_one_by_one)
{
    const std::string_view upper_runs[] = {
        "",
        "\x80",
        "\x98",
        "\xA0",
        "\xBF",
        "\xC0",
        "\xEF",
        "\xF0",
        "\xFF",
        "\xC0\xEF\xF0\xFF\xE0\xE6",
        "\x85\xC8\xA8\xB8\x96",
        "\xCF\xF0\xE8\xE2\xE5\xF2\xCF\xF0\xE8\xE2\xE5\xF2\xCF\xF0\xE8\xE2\xE5",
    };
    const std::size_t ascii_runs[] = {0, 1, 15, 16, 17, 31, 32, 33, 48};
    const auto one_by_one = [](std::string_view bytes) {
        std::string out;
        for (const char b : bytes)
        {
            out += cp1251::decode_windows_1251(std::string_view(&b, 1));
        }
        return out;
    };
    for (const std::size_t before : ascii_runs)
    {
        for (const std::string_view upper : upper_runs)
        {
            for (const std::size_t after : ascii_runs)
            {
                const std::string bytes = std::string(before, 'a') + std::string(upper) + std::string(after, '\x7F');
                ASSERT_EQ(cp1251::decode_windows_1251(bytes), one_by_one(bytes))
                    << before << " ASCII, " << upper.size() << " upper, " << after << " ASCII";
                ASSERT_EQ(cp1251::decode(bytes), one_by_one(bytes));
            }
        }
    }
}

TEST(Cp1251Encode, writes_missing_characters_as_numeric_references)
{
    EXPECT_EQ(cp1251::encode("Привет, мир"), "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
    EXPECT_EQ(cp1251::encode("ä"), "&#228;");
    EXPECT_EQ(cp1251::encode("\U0001F600"), "&#128512;");
    EXPECT_EQ(cp1251::encode(""), "");
    // Ill-formed input reads as U+FFFD, which the code page lacks.
    EXPECT_EQ(cp1251::encode("a\xFF"), "a&#65533;");
}

// The encoder copies ASCII by blocks of sixteen: each case ends a run of
// ASCII just before, at or after a block's end, then a character of another
// kind, then more ASCII; the text encoded one character at a time is the
// reference.
TEST(Cp1251Encode, runs_that_end_around_the_blocks_encode_as_their_characters_one_by_one)
{
    const std::string_view others[] = {"", "Ж", "я", "\u2116", "ä", "\U0001F600", "\xFF", "\xD0", "Привет"};
    const std::size_t ascii_runs[] = {0, 1, 15, 16, 17, 31, 32, 33, 48};
    const auto one_by_one = [](std::string_view text) {
        std::string out;
        for (std::size_t pos = 0; pos < text.size();)
        {
            const std::size_t start = pos;
            (void)common::utf8::next(text, pos);
            out += cp1251::encode(text.substr(start, pos - start));
        }
        return out;
    };
    for (const std::size_t before : ascii_runs)
    {
        for (const std::string_view other : others)
        {
            for (const std::size_t after : ascii_runs)
            {
                const std::string text = std::string(before, 'a') + std::string(other) + std::string(after, '\x7F');
                ASSERT_EQ(cp1251::encode(text), one_by_one(text))
                    << before << " ASCII, " << other.size() << " other, " << after << " ASCII";
            }
        }
    }
}

TEST(Utf8, sanitize_keeps_well_formed_text_and_replaces_the_rest)
{
    EXPECT_EQ(common::utf8::sanitize("Ёж \uFFFD ok"), "Ёж \uFFFD ok");
    EXPECT_EQ(common::utf8::sanitize("\xC0\xAF"), "\uFFFD\uFFFD");
    EXPECT_EQ(common::utf8::sanitize("\xF4\x90\x80\x80"), "\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(Utf8, is_valid_agrees_with_sanitize)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"Ёж \uFFFD ok", true},
        {"\xC0\xAF", false},
        {"\xF4\x90\x80\x80", false},
        {"\xED\xA0\x80", false}, // a surrogate
        {"abc\xD0", false},      // cut in the middle of a letter
        {"\xCF\xF0\xE8", false}, // windows-1251
        {"a\U0001F642b\uFFFF", true},
        {"\xF0\x8F\xBF\xBF", false}, // too long a form
        {"\xE0\x9F\xBF", false},
        {"\xC1\xBF", false},
        {"\xF0\x9F\x99", false}, // cut at the end
        {"\x80"
         "abc",
         false}, // a continuation byte alone
        {"\xE2\x82x", false},
        {"\xF5\x80\x80\x80", false},
    };
    for (const auto& [text, valid] : cases)
    {
        EXPECT_EQ(common::utf8::is_valid(text), valid) << text;
        EXPECT_EQ(common::utf8::is_valid(text), common::utf8::sanitize(text) == text) << text;
    }
}

// Well-formed, one character at a time by `next`: the reference the quick
// check must agree with.
bool valid_by_reading(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t start = pos;
        if (common::utf8::next(text, pos) == common::utf8::REPLACEMENT && text.substr(start, pos - start) != "\uFFFD")
        {
            return false;
        }
    }
    return true;
}

TEST(Utf8, is_valid_finds_a_fault_at_every_place_in_the_eight_and_sixteen_byte_blocks)
{
    // Pieces that are well formed or not, set at every offset of a text of
    // ASCII and two-byte letters, which is checked sixteen and eight bytes
    // at a time.
    const std::string_view pieces[] = {
        "ё",
        "\xC2\x80",
        "\xDF\xBF",
        "€",
        "\uFFFD",
        "\U0001F642",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xD0",
        "\xD0 ",
        "\x80",
        "\xBF\xBF",
        "\xD0\xD0\x90",
        "\xED\xA0\x80",
        "\xE0\x9F\xBF",
        "\xF0\x9F\x99",
        "\xF5\x80\x80\x80",
        "\xFF",
    };
    const std::string filler = "Привет, мир! ok Ёж";
    for (const auto piece : pieces)
    {
        for (std::size_t offset = 0; offset <= 49; ++offset)
        {
            for (const bool at_end : {false, true})
            {
                std::string text;
                for (std::size_t i = 0; i < offset; ++i)
                {
                    text.push_back(static_cast<char>('a' + i % 26));
                }
                text += piece;
                if (!at_end)
                {
                    text += filler;
                }
                EXPECT_EQ(common::utf8::is_valid(text), valid_by_reading(text)) << offset << ": " << text;
                const std::string after_letters = filler + text;
                EXPECT_EQ(common::utf8::is_valid(after_letters), valid_by_reading(after_letters)) << after_letters;
            }
        }
    }
}

} // namespace

} // namespace cp1251_test
