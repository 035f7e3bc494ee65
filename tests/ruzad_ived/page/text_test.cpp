/*
 * Pins down text helpers for reading pages: white space, windows-1251 decoding, substring search,
 * number parsing, entity decoding and link cutting. Several helpers are compared with a slower
 * form that is plain to follow: find_text with std::string_view::find, squash_html_spaces with
 * squash_one_by_one, extract_main_php_link with a lambda. The random texts come from fixed seeds,
 * so a failure repeats. A change to what the squash or the link cutter answers has to be made in
 * its reference as well, or the comparison tests fail.
 */
#include "ruzad_ived/page/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "common/utf8.hpp"

namespace text_test
{

namespace
{

namespace text = ruzad_ived::page::text;
using ruzad_ived::page::InventoryCategory;
using ruzad_ived::page::InventoryKind;
using ruzad_ived::page::PageKind;

TEST(WhiteSpace, follows_the_unicode_property)
{
    for (const char32_t c :
         {U'\t',
          U'\n',
          U'\v',
          U'\f',
          U'\r',
          U' ',
          U'\u0085',
          U'\u00A0',
          U'\u1680',
          U'\u2000',
          U'\u200A',
          U'\u2028',
          U'\u2029',
          U'\u202F',
          U'\u205F',
          U'\u3000'})
    {
        EXPECT_TRUE(text::is_white_space(c)) << static_cast<unsigned>(c);
    }
    // A zero width space, a byte order mark and a soft hyphen show no ink but lack the White_Space
    // property, so they do not count as blanks.
    for (const char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\0', U'\u00AD', U'_'})
    {
        EXPECT_FALSE(text::is_white_space(c)) << static_cast<unsigned>(c);
    }
    EXPECT_EQ(text::trim("\u00A0 \tЁж \u3000"), "Ёж");
    EXPECT_EQ(text::trim_start("  a "), "a ");
    EXPECT_EQ(text::trim_end("  a\u2028"), "  a");
    // An ill-formed tail is not white space and stays.
    EXPECT_EQ(text::trim_end(" a\xA0"), " a\xA0");
    // Here the A0 is the second byte of a no-break space and goes with it, unlike the lone A0
    // above.
    EXPECT_EQ(text::trim_end("\xC2\xA0"), "");
    EXPECT_TRUE(text::is_blank(""));
    EXPECT_TRUE(text::is_blank("\u00A0\n"));
    EXPECT_FALSE(text::is_blank(" . "));
    EXPECT_EQ(text::split_white_space("  a\u00A0bc  d "), (std::vector<std::string_view>{"a", "bc", "d"}));
    EXPECT_TRUE(text::split_white_space(" \u3000").empty());
}

// Beyond ASCII the property is asked of ICU only in the ranges that can hold
// white space.
TEST(WhiteSpace, agrees_with_icu_on_every_code_point)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
    {
        // ASSERT stops at the first code point that differs, where EXPECT could print over a
        // million lines. The surrogates are asked about too, since the property goes by number and
        // needs no encoding.
        ASSERT_EQ(text::is_white_space(c), u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
            << static_cast<std::uint32_t>(c);
    }
}

// Numeric is wider than the ASCII digits: U+0663 is an Arabic-Indic digit and U+00BD the fraction
// one half. The underscore is not alphabetic, so code that wants identifiers has to add it, as
// identifier_char in the rescan tests does.
TEST(WhiteSpace, letters_and_numbers_follow_the_unicode_properties)
{
    EXPECT_TRUE(text::is_alphabetic(U'ж'));
    EXPECT_TRUE(text::is_alphabetic(U'Q'));
    EXPECT_FALSE(text::is_alphabetic(U'_'));
    EXPECT_FALSE(text::is_alphabetic(U'$'));
    EXPECT_TRUE(text::is_numeric(U'7'));
    EXPECT_TRUE(text::is_numeric(U'\u0663'));
    EXPECT_TRUE(text::is_numeric(U'\u00BD'));
    EXPECT_FALSE(text::is_numeric(U'x'));
}

TEST(DecodeCp1251, decodes_page_bytes)
{
    EXPECT_EQ(text::decode_cp1251("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
    // A leading byte order mark makes the rest be read as UTF-8 and is itself dropped; as
    // windows-1251 the last two bytes would give two letters.
    EXPECT_EQ(text::decode_cp1251("\xEF\xBB\xBF\xD0\x9F"), "П");
    // A decoded NUL does not end the text.
    EXPECT_EQ(text::decode_cp1251(std::string("a\0\xE0", 3)).size(), 4u);
}

// The corners of find are part of the contract: an empty needle matches at from as far as the
// text's size and gives npos one past it, and a from beyond the text gives npos instead of an
// error. "var mine" is 8 bytes long, so page.size() - 8 is the last start that finds it.
TEST(FindText, answers_as_the_string_search)
{
    struct Case
    {
        std::string_view text;
        std::string_view needle;
        std::size_t from;
    };

    const std::string page = "<div>var</div> var  mine = [1]; var mine=[2]; ёvar mine";
    const Case cases[] = {
        {page, "var mine", 0},
        {page, "var mine", 20},
        {page, "var mine", 38},
        {page, "var mine", page.size() - 8},
        {page, "var mine", page.size() - 7},
        {page, "var", 0},
        {page, "v", 3},
        {page, "", 0},
        {page, "", page.size()},
        {page, "", page.size() + 1},
        {page, "var mine", page.size() + 5},
        {page, "nowhere", 0},
        {"ab", "abc", 0},
        {"", "a", 0},
        {"", "", 0},
        {"aaab", "aab", 0},
        {"ёёё", "ё", 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::find_text(c.text, c.needle, c.from), c.text.find(c.needle, c.from))
            << c.text << " / " << c.needle << " from " << c.from;
    }
}

// Texts of a few letters, so that the two bytes the search compares first
// often match where the whole needle does not, at every place relative to
// its blocks of sixteen and thirty-two, from every start.
TEST(FindText, answers_as_the_string_search_on_texts_of_few_letters)
{
    std::mt19937 random(7);
    const std::string alphabet = "ab<\xd0";
    const auto draw = [&](std::size_t size) {
        std::string out;
        for (std::size_t i = 0; i < size; ++i)
        {
            out += alphabet[random() % alphabet.size()];
        }
        return out;
    };
    for (int round = 0; round < 400; ++round)
    {
        const std::string text = draw(random() % 120);
        const std::string needle = draw(1 + random() % 6);
        for (std::size_t from = 0; from <= text.size() + 1; ++from)
        {
            ASSERT_EQ(text::find_text(text, needle, from), std::string_view(text).find(needle, from))
                << text << " / " << needle << " from " << from;
        }
    }
}

// The search takes whole blocks of sixteen or thirty-two places and ends
// with one block that closes on the text's last place: a needle at every
// place of texts of every length around those blocks, searched from every
// start.
TEST(FindText, finds_a_needle_at_every_place_around_the_blocks)
{
    for (const std::string_view needle : {"ab", "a<b", "get_id=57", "\xd0\x94\xd0\xbe\xd0\xbb\xd0\xb3\xd0\xbe"})
    {
        for (std::size_t size = needle.size(); size <= 80; ++size)
        {
            for (std::size_t at = 0; at + needle.size() <= size; ++at)
            {
                // The filler is also the last byte of the first two needles, so that byte matches
                // nearly everywhere while the whole needle does not.
                std::string text(size, 'b');
                text.replace(at, needle.size(), needle);
                for (std::size_t from = 0; from <= size + 1; ++from)
                {
                    ASSERT_EQ(text::find_text(text, needle, from), std::string_view(text).find(needle, from))
                        << needle << " at " << at << " of " << size << " from " << from;
                }
            }
        }
    }
}

// The search keeps what it chose for a needle by the needle's address and
// length; a needle whose bytes changed there, and more needles in turn than
// it keeps, are still found by their own bytes.
TEST(FindText, a_needle_is_found_by_its_bytes_wherever_it_lives)
{
    // The first 40 dots put cab at 40; its three letters and 40 more dots put abc at 83.
    const std::string text = std::string(40, '.') + "cab" + std::string(40, '.') + "abc" + std::string(40, '.');
    std::string needle = "abc";
    EXPECT_EQ(text::find_text(text, needle), 83u);
    needle = "cab";
    EXPECT_EQ(text::find_text(text, needle), 40u);
    needle[0] = 'x';
    EXPECT_EQ(text::find_text(text, needle), std::string_view::npos);
    needle = "..c";
    EXPECT_EQ(text::find_text(text, needle), 38u);

    std::vector<std::string> needles;
    for (int i = 0; i < 40; ++i)
    {
        // One of three letters and one to five dots: 15 different texts over 40 strings, so equal
        // bytes also turn up at other addresses.
        needles.push_back(std::string(1, static_cast<char>('a' + i % 3)) + std::string(1 + i % 5, '.'));
    }
    for (int round = 0; round < 3; ++round)
    {
        for (const std::string& each : needles)
        {
            // From the second round on, a needle comes back after 39 others have been searched
            // for.
            ASSERT_EQ(text::find_text(text, each, 10), std::string_view(text).find(each, 10)) << each;
        }
    }
}

// Values up to the limit and one past it, where the product or the sum
// would wrap.
TEST(ParseDecimal, takes_digits_up_to_the_limit)
{
    struct Case
    {
        std::string_view digits;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    };

    constexpr std::uint64_t U64_MAX = UINT64_MAX;
    // 18446744073709551616 goes past the limit in the sum and 18446744073709551620 already in the
    // product by ten. '/' and ':' are the neighbours of '0' and '9' in ASCII, which an off-by-one
    // digit check would let in.
    const Case cases[] = {
        {"0", 0, 0},
        {"1", 0, std::nullopt},
        {"007", 7, 7},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"4294967295", UINT32_MAX, UINT32_MAX},
        {"4294967296", UINT32_MAX, std::nullopt},
        {"18446744073709551615", U64_MAX, U64_MAX},
        {"18446744073709551616", U64_MAX, std::nullopt},
        {"18446744073709551620", U64_MAX, std::nullopt},
        {"99999999999999999999", U64_MAX, std::nullopt},
        {"184467440737095516150", U64_MAX, std::nullopt},
        {"", U64_MAX, std::nullopt},
        {"1a", U64_MAX, std::nullopt},
        {"+1", U64_MAX, std::nullopt},
        {" 1", U64_MAX, std::nullopt},
        {"1/", U64_MAX, std::nullopt},
        {"1:", U64_MAX, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::parse_decimal(c.digits, c.max), c.value) << c.digits << " up to " << c.max;
    }
}

// A gap is a run of white space and &nbsp;, and it leaves one blank, also at the ends of the text.
// It leaves none after '<' or before '>'. &amp; becomes '&' and is not read again, so &amp;nbsp;
// gives the text &nbsp; and no gap.
TEST(SquashHtmlSpaces, leaves_one_blank_per_gap)
{
    struct Case
    {
        std::string html;
        std::string squashed;
    };

    const Case cases[] = {
        {"  a \n\t b  ", " a b "},
        {"< td  >x", "<td>x"},
        {"a&nbsp;&nbsp; b", "a b"},
        {"x &amp; y", "x & y"},
        {"&amp;nbsp;", "&nbsp;"},
        {"", ""},
        {"a\u00A0\u3000b", "a b"},
        {"&copy; &lt;", "&copy; &lt;"},
        {"&NBSP;", "&NBSP;"},
        {"b >", "b>"},
        {"a <b", "a <b"},
        {"&nbsp;", " "},
        {"<", "<"},
        {"x< ", "x<"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::squash_html_spaces(c.html), c.squashed) << c.html;
    }
}

// The squash copies runs that hold no such lead byte without looking at
// their characters one by one.
TEST(SquashHtmlSpaces, every_white_space_beyond_ascii_starts_with_c2_e1_e2_or_e3)
{
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c)
    {
        // Surrogates are not characters and have no UTF-8 form to look at.
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            continue;
        }
        if (text::is_white_space(c))
        {
            std::string encoded;
            common::utf8::append(encoded, c);
            const auto lead = static_cast<unsigned char>(encoded[0]);
            // U+0085 and U+00A0 start with C2, U+1680 with E1, the U+2000 group with E2 and U+3000
            // with E3. White space with another lead would be copied as it is by the fast path.
            EXPECT_TRUE(lead == 0xC2 || (lead >= 0xE1 && lead <= 0xE3)) << static_cast<std::uint32_t>(c);
        }
    }
}

// The squash as it was first written, one character at a time.
std::string squash_one_by_one(std::string_view html)
{
    std::string out;
    // Set when a gap has been read but its blank not yet written, since the next character decides
    // whether there is one.
    bool pending = false;
    std::size_t pos = 0;
    const auto gap = [&] {
        if (out.empty() || out.back() != '<')
        {
            pending = true;
        }
    };
    while (pos < html.size())
    {
        // Tried before the character is read, as its '&' would otherwise be copied as plain text.
        if (html.substr(pos).starts_with("&nbsp;"))
        {
            gap();
            pos += 6;
            continue;
        }
        // next moves past one whole character while pos stays on its first byte, so the append
        // below copies the bytes as they stand in the page, ill-formed ones too.
        std::size_t next = pos;
        const char32_t c = common::utf8::next(html, next);
        if (text::is_white_space(c))
        {
            gap();
            pos = next;
            continue;
        }
        // Writes the '&' and steps over all five bytes, so what follows is read as plain text and
        // is not decoded a second time with it.
        if (html.substr(pos).starts_with("&amp;"))
        {
            if (pending)
            {
                out.push_back(' ');
                pending = false;
            }
            out.push_back('&');
            pos += 5;
            continue;
        }
        // Before '>' the waiting blank is dropped: "b >" gives "b>".
        if (pending && html[pos] != '>')
        {
            out.push_back(' ');
        }
        pending = false;
        out.append(html.substr(pos, next - pos));
        pos = next;
    }
    if (pending)
    {
        out.push_back(' ');
    }
    return out;
}

TEST(SquashHtmlSpaces, reads_as_the_one_by_one_squash_on_mixed_text)
{
    // Whole characters, gaps and entities next to broken sequences, so that both forms must also
    // agree on where an ill-formed character ends.
    const std::string_view pieces[] = {
        "a",
        "bc",
        " ",
        "\t\n",
        "&nbsp;",
        "&amp;",
        "&",
        "<",
        ">",
        "\xd0\x9a\xd0\xb0",
        "\xc2\xa0",
        "\xc2\xa9",
        "\xe2\x80\x83",
        "\xe2\x80\x94",
        "\xe3\x80\x80",
        "\xe1\x9a\x80",
        "\xe1\x80\x80",
        "\xf0\x9f\x98\x80",
        "\xd0",
        "\x80",
        "\xe2\x80",
        "\xff"};
    unsigned seed = 11;
    for (int round = 0; round < 300; ++round)
    {
        std::string html;
        for (int i = 0; i < 40; ++i)
        {
            // A linear congruential step: unsigned wrap is defined, and the index is taken from
            // the high bits because the low ones repeat after few steps.
            seed = seed * 1103515245 + 12345;
            html += pieces[(seed >> 16) % std::size(pieces)];
        }
        ASSERT_EQ(text::squash_html_spaces(html), squash_one_by_one(html)) << html;
    }
}

// The squash copies plain runs by blocks of sixteen and takes a lone blank
// and "&amp;" without leaving the run: each case ends a plain run just
// before, at or after a block's end, with every kind of gap, entity and
// lead byte, and goes on with nothing, a character or another block.
TEST(SquashHtmlSpaces, runs_that_end_around_the_blocks_read_as_the_one_by_one_squash)
{
    const std::string_view stops[] = {
        " ",
        "\t",
        "\n",
        "\r\n",
        "  ",
        " >",
        "> ",
        "< ",
        " <",
        "&amp;",
        "&amp",
        "&amp;&amp;",
        " &amp; ",
        "&nbsp;",
        "&nbsp",
        "&",
        "&&",
        "\xc2\xa0",
        "\xc2\xa9",
        "\xc2\x85",
        "\xe2\x80\x83",
        "\xe2\x80\x94",
        "\xe3\x80\x80",
        "\xe1\x9a\x80",
        "\xe1\x80\x80",
        " \xd0\x96",
        "\xd0\x96 ",
        "\xe2\x80",
        " \xff",
        "\t<",
        "\xc2",
    };
    const std::string_view runs[] = {"x", "\xd0\x96", "<", ">"};
    const std::size_t lengths[] = {0, 1, 14, 15, 16, 17, 30, 31, 32, 33};
    const std::string_view tails[] = {"", "y", ">", "<", "zzzzzzzzzzzzzzzzz ", " "};
    for (const std::string_view run : runs)
    {
        for (const std::size_t length : lengths)
        {
            std::string plain;
            // Grows by whole runs, so a two-byte letter overshoots an odd length: 15 becomes 16.
            while (plain.size() < length)
            {
                plain += run;
            }
            for (const std::string_view stop : stops)
            {
                for (const std::string_view tail : tails)
                {
                    const std::string html = plain + std::string(stop) + std::string(tail);
                    ASSERT_EQ(text::squash_html_spaces(html), squash_one_by_one(html)) << html;
                    // The second copy starts wherever the first ends, so its stop can fall on
                    // other places of the blocks and its run follows a tail.
                    const std::string twice = html + html;
                    ASSERT_EQ(text::squash_html_spaces(twice), squash_one_by_one(twice)) << twice;
                }
            }
        }
    }
    EXPECT_EQ(text::squash_html_spaces(""), "");
    EXPECT_EQ(text::squash_html_spaces(std::string(17, ' ')), " ");
    EXPECT_EQ(text::squash_html_spaces(std::string(16, 'a') + " b"), std::string(16, 'a') + " b");
    EXPECT_EQ(text::squash_html_spaces(std::string(16, '<') + " b"), std::string(16, '<') + "b");
    EXPECT_EQ(text::squash_html_spaces(std::string(16, 'a') + " >"), std::string(16, 'a') + ">");
}

// Where the processor allows, the squash goes by blocks of thirty-two before
// the blocks of sixteen: a gap, an entity or a lead byte at every place of
// two wide blocks, between plain bytes of each kind, reads as the one by one
// squash.
TEST(SquashHtmlSpaces, a_stop_at_every_place_of_the_wide_blocks_reads_as_the_one_by_one_squash)
{
    const std::string_view stops[] = {
        " ",
        "\n",
        "  ",
        " >",
        "< ",
        " <",
        "&amp;",
        "&amp",
        "&nbsp;",
        "\xc2\xa0",
        "\xe2\x80\x83",
        "\xe1\x80\x80",
        " \xd0\x96",
    };
    // A plain run of each kind across two wide blocks and more, with the
    // stop put in at each of its places.
    const std::string_view runs[] = {"x", "<", ">", "\xd0\x96"};
    for (const std::string_view run : runs)
    {
        std::string plain;
        while (plain.size() < 70)
        {
            plain += run;
        }
        for (const std::string_view stop : stops)
        {
            // Steps by whole runs, so that the stop does not split a two-byte letter, and ends
            // with the stop after the last byte.
            for (std::size_t at = 0; at <= plain.size(); at += run.size())
            {
                const std::string html = plain.substr(0, at) + std::string(stop) + plain.substr(at);
                ASSERT_EQ(text::squash_html_spaces(html), squash_one_by_one(html)) << html;
            }
        }
    }
}

// References are decoded in one pass, so &amp;amp; gives &amp;. One that does not read stays as
// written and does not hide the next: in &#&#65;& the second is still found. A number may carry a
// plus but no minus, and a surrogate or a value above 1114111, the last code point, is refused.
TEST(DecodeHtmlEntities, replaces_named_and_numeric_references)
{
    struct Case
    {
        std::string text;
        std::string decoded;
    };

    const Case cases[] = {
        {"&lt;b&gt;", "<b>"},
        {"&amp;amp;", "&amp;"},
        {"&quot;", "\""},
        {"&#1040;&#x416;", "АЖ"},
        {"&#X416;&#+65;&#x+41;", "ЖAA"},
        {"&#xD800;", "&#xD800;"},
        {"&#;", "&#;"},
        {"&#12", "&#12"},
        {"&#x;", "&#x;"},
        {"&#-5;", "&#-5;"},
        {"&#+;", "&#+;"},
        {"&#4294967296;", "&#4294967296;"},
        {"&#4294967295;", "&#4294967295;"},
        {"&#1114112;", "&#1114112;"},
        {"&#1114111;", "\U0010FFFF"},
        {"&copy;", "&copy;"},
        {"a&nbsp;b", "a b"},
        {"&AMP;", "&AMP;"},
        {"&&lt;", "&<"},
        {"&#0;x", std::string("\0x", 2)},
        {"&lt;&#12&lt&#", "<&#12&lt&#"},
        {"&#&#&#1&", "&#&#&#1&"},
        {"&#&#65;&", "&#A&"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::decode_html_entities(c.text), c.decoded) << c.text;
    }
}

// The value counts and not the length: a long row of zeros before 65 still gives A, while a number
// too large for a code point stays as text.
TEST(DecodeHtmlEntities, takes_every_scalar_value_as_its_number_says)
{
    struct Case
    {
        std::string text;
        std::string decoded;
    };

    // No code page stands between a number and its character: 128-159 are
    // the C1 controls.
    const Case cases[] = {
        {"&#128;", "\u0080"},
        {"&#x80;", "\u0080"},
        {"a&#151;b", "a\u0097b"},
        {"&#158;&#x9F;", "\u009E\u009F"},
        {"&#127;&#160;", "\u007F\u00A0"},
        {"&#xDFFF;&#x10FFFF;&#x110000;", "&#xDFFF;\U0010FFFF&#x110000;"},
        {"&#00000000000000000065;", "A"},
        {"&#99999999999999999999999;", "&#99999999999999999999999;"},
        {"&#x0;", std::string("\0", 1)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::decode_html_entities(c.text), c.decoded) << c.text;
    }
}

// A tag leaves a blank, so words on either side of it stay apart, and blanks are collapsed and
// trimmed at the ends. A '<' that is not closed takes the rest of the text with it. &amp; is not
// decoded here.
TEST(HtmlToText, drops_tags_and_collapses_blanks)
{
    EXPECT_EQ(text::html_to_text("<b>Сила</b>: +5<br>Ловкость: +2"), "Сила : +5 Ловкость: +2");
    EXPECT_EQ(text::html_to_text("a > b"), "a b");
    EXPECT_EQ(text::html_to_text("<<b>x"), "x");
    EXPECT_EQ(text::html_to_text("  &amp;\u00A0 "), "&amp;");
    EXPECT_EQ(text::html_to_text("<unclosed"), "");
}

// A repeated key differs between the two: parse_query keeps the last value, 2, and query_param
// gives the first, 1. A pair is split at its first '=' and one without any is left out. Nothing is
// decoded, and a second '?' belongs to the key or value it stands in.
TEST(Query, reads_raw_keys_and_values)
{
    const auto map = text::parse_query("main.php?a=1&b=&c&a=2&d=x=y");
    EXPECT_EQ(map, (text::QueryMap{{"a", "2"}, {"b", ""}, {"d", "x=y"}}));
    EXPECT_EQ(text::parse_query("a=1"), (text::QueryMap{{"a", "1"}}));
    EXPECT_EQ(text::parse_query("p?x=%20+y#frag"), (text::QueryMap{{"x", "%20+y#frag"}}));
    EXPECT_TRUE(text::parse_query("main.php").empty());
    EXPECT_EQ(text::parse_query("a?b?c=1"), (text::QueryMap{{"b?c", "1"}}));

    EXPECT_EQ(text::query_param("main.php?a=1&b=&c&a=2&d=x=y", "a"), "1");
    EXPECT_EQ(text::query_param("main.php?a=1&b=&c&a=2&d=x=y", "b"), "");
    EXPECT_EQ(text::query_param("main.php?a=1&b=&c&a=2&d=x=y", "c"), std::nullopt);
    EXPECT_EQ(text::query_param("main.php?A=1", "a"), std::nullopt);
}

// Escapes are decoded to bytes and read as windows-1251, with '+' as a blank. A broken escape
// stays and the decoding goes on behind it, as in %zz%41.
TEST(UrlUtilities, decode_percent_escapes_and_recognise_urls)
{
    EXPECT_EQ(text::percent_decode_text("%CF%F0%E8%E2%E5%F2"), "Привет");
    EXPECT_EQ(text::percent_decode_text("%cf%f0"), "Пр");
    EXPECT_EQ(text::percent_decode_text("a+b"), "a b");
    EXPECT_EQ(text::percent_decode_text("100%"), "100%");
    EXPECT_EQ(text::percent_decode_text("%4"), "%4");
    EXPECT_EQ(text::percent_decode_text("%zz%41"), "%zzA");

    // The value has to be 6 as a whole and the pair has to stand behind a '?', first or later
    // among the pairs.
    EXPECT_TRUE(text::query_has_get_id_6("main.php?get_id=6&act=2"));
    EXPECT_TRUE(text::query_has_get_id_6("main.php?act=2&get_id=6"));
    EXPECT_FALSE(text::query_has_get_id_6("main.php?get_id=61"));
    EXPECT_FALSE(text::query_has_get_id_6("main.php?get_id=6x"));
    EXPECT_FALSE(text::query_has_get_id_6("get_id=6"));
    EXPECT_FALSE(text::query_has_get_id_6("main.php#get_id=6"));
    // A second '?' belongs to the value before it.
    EXPECT_FALSE(text::query_has_get_id_6("main.php?a=1?get_id=6"));
    EXPECT_TRUE(text::query_has_get_id_6("main.php?get_id=6&b=?"));

    struct Case
    {
        const char* method;
        const char* path;
        bool cacheable;
    };

    // Method and extension are compared without regard to case. The query does not count, so
    // /a.php?x.png is not taken for an image, and the extension needs its dot.
    const Case cases[] = {
        {"POST", "/img/a.png", false},
        {"GET", "/IMG/A.PNG?v=2", true},
        {"get", "/a.woff2", true},
        {"GET", "/page.php", false},
        {"GET", "/a.php?x.png", false},
        {"GETS", "/a.png", false},
        {"GET", "/a.jpeg", true},
        {"GET", "/png", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text::is_cacheable_static_get(c.method, c.path), c.cacheable) << c.method << " " << c.path;
    }
}

// The link runs from the last main.php before the position, or from the position itself if there
// is none, up to the first character that a link cannot hold, such as a blank, a quote, ';' or
// '#'. A position beyond the text gives an empty link here.
TEST(ExtractMainPhpLink, cuts_the_link_around_a_position)
{
    const std::string text = "see main.php?get_id=50&uid=7 here";
    EXPECT_EQ(text::extract_main_php_link(text, text.find("get_id")), "main.php?get_id=50&uid=7");
    EXPECT_EQ(text::extract_main_php_link("x get_id=50&uid=7\"", 2), "get_id=50&uid=7");
    EXPECT_EQ(text::extract_main_php_link("main.php?a=1;b main.php?c=2#d get_id", 30), "main.php?c=2");
    EXPECT_EQ(text::extract_main_php_link("main.php?a='1'", 13), "main.php?a=");
    EXPECT_EQ(text::extract_main_php_link(" x", 0), "");
    EXPECT_EQ(text::extract_main_php_link("abc", 99), "");
}

// The link starts at the last "main.php" that starts at least its length
// before the position; the string search's answer is the reference.
TEST(ExtractMainPhpLink, starts_at_the_last_main_php_before_the_position)
{
    const auto reference = [](std::string_view text, std::size_t pos) {
        constexpr std::string_view MAIN_PHP = "main.php";
        pos = std::min(pos, text.size());
        std::size_t start = pos;
        // pos is unsigned, so subtracting the length from a smaller pos would wrap and let rfind
        // search the whole text.
        if (pos >= MAIN_PHP.size())
        {
            // rfind takes the greatest start it may return, so the match ends at or before pos: in
            // "main.php" it is found from 8 and not from 7.
            if (const auto at = text.rfind(MAIN_PHP, pos - MAIN_PHP.size()); at != std::string_view::npos)
            {
                start = at;
            }
        }
        const auto url_char = [](char c) {
            // isalnum is undefined for a negative value other than EOF, which a byte above 127
            // would be where char is signed.
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("%&+-./=?_").contains(c);
        };
        std::size_t end = start;
        while (end < text.size() && url_char(text[end]))
        {
            ++end;
        }
        return std::string(text.substr(start, end - start));
    };
    for (const std::string_view text :
         {"main.php",
          "main.phpmain.php?a=1",
          "xmain.php?get_id=57 main.php?b=2\"",
          "main.ph main.php",
          "mmain.php?m=1",
          "main.php?a=1\xd0\x96main.php?b=2",
          "",
          "main"})
    {
        for (std::size_t pos = 0; pos <= text.size() + 1; ++pos)
        {
            EXPECT_EQ(text::extract_main_php_link(text, pos), reference(text, pos)) << text << " at " << pos;
        }
    }
}

// The kind of an error is part of its equality: the same text under another kind is not equal.
// page_failed puts the page kind in front, and an inventory kind prints its category inside Some.
TEST(PageParseError, has_four_text_forms)
{
    using text::PageParseError;
    EXPECT_EQ(PageParseError::missing_marker("vcode").text(), "required marker `vcode` is absent");
    EXPECT_EQ(PageParseError::malformed_json("var x: eof").text(), "malformed JSON: var x: eof");
    EXPECT_EQ(PageParseError::unexpected_shape("arpar").text(), "unexpected shape: arpar");
    EXPECT_EQ(PageParseError::page_failed(PageKind::Variant::Map, "no tile").text(), "Map page parse failed: no tile");
    const auto inventory = PageKind::inventory({InventoryKind::Special, InventoryCategory::im(5)});
    EXPECT_EQ(
        PageParseError::page_failed(inventory, "x").text(),
        "Inventory(Special, Some(Im(5))) page parse failed: x");
    EXPECT_EQ(PageParseError::missing_marker("a"), PageParseError::missing_marker("a"));
    EXPECT_NE(PageParseError::missing_marker("a"), PageParseError::unexpected_shape("a"));
}

} // namespace

} // namespace text_test
