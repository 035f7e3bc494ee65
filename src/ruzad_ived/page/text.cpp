#include "ruzad_ived/page/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "common/cp1251.hpp"
#include "common/cpu.hpp"
#include "common/percent.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/forward_find.hpp"

namespace ruzad_ived::page::text
{

namespace
{

namespace utf8 = common::utf8;

bool ascii_white_space(unsigned char b) noexcept
{
    return (b >= 0x09 && b <= 0x0D) || b == 0x20;
}

// By memcmp and its result against 0: of a literal, the compiler compares
// the few bytes in place of calling the library.
bool starts_at(std::string_view text, std::size_t pos, std::string_view what) noexcept
{
    return pos <= text.size() && text.size() - pos >= what.size() &&
           std::memcmp(text.data() + pos, what.data(), what.size()) == 0;
}

// The white space code point starting at `pos`, and its length; 0 when the
// character there is not white space.
std::size_t white_space_length(std::string_view text, std::size_t pos) noexcept
{
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80)
    {
        return ascii_white_space(b) ? 1 : 0;
    }
    // Only the lead bytes C2 and E1 to E3 start white space; a Cyrillic
    // letter is not decoded to learn that it is none.
    if (b != 0xC2 && (b < 0xE1 || b > 0xE3))
    {
        return 0;
    }
    std::size_t next = pos;
    const char32_t cp = utf8::next(text, next);
    return is_white_space(cp) ? next - pos : 0;
}

std::size_t code_point_length(std::string_view text, std::size_t pos) noexcept
{
    if (static_cast<unsigned char>(text[pos]) < 0x80)
    {
        return 1;
    }
    std::size_t next = pos;
    (void)utf8::next(text, next);
    return next - pos;
}

// Whether the byte can start a space or an entity. Every white space
// character beyond ASCII starts with one of the lead bytes C2, E1, E2 or E3,
// and no other byte can be taken into a character that starts with one of
// them.
bool may_start_space(unsigned char b) noexcept
{
    return b < 0x80 ? b == '&' || ascii_white_space(b) : b == 0xC2 || (b >= 0xE1 && b <= 0xE3);
}

#if defined(__x86_64__)
// The bytes of one block of a plain run, as bits (byte k is bit k).
struct BlockBits
{
    // Bytes that may start a space or an entity.
    unsigned stop = 0;
    unsigned ascii_space = 0;
    unsigned open = 0;
    unsigned close = 0;
};

// One block of `Width` bytes at `pos`, already stored at `write`: the lone
// blanks that keep its bytes where they are go in place, and the first byte
// that needs a step is taken when it is "&amp;" or a lone blank between two
// characters that need none. True: go on from `pos`; false: the squash's own
// steps take the byte at `pos`.
template <unsigned Width>
bool take_block(std::string_view html, std::size_t& pos, const char* start, char*& write, BlockBits bits) noexcept
{
    constexpr unsigned ALL = Width == 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
    // A blank at k stays in place when it is white space, the byte after it
    // lies in the block and needs no step nor is '>', and the byte before it
    // is no '<'.
    const unsigned before_open = (bits.open << 1) | (write == start || write[-1] != '<' ? 0u : 1u);
    const unsigned in_place = bits.ascii_space & ~((bits.stop | bits.close) >> 1) & ~before_open & (ALL >> 1);
    const unsigned left = bits.stop & ~in_place;
    for (unsigned blanks = in_place & (left == 0 ? ALL : (1u << std::countr_zero(left)) - 1); blanks != 0;
         blanks &= blanks - 1)
    {
        write[std::countr_zero(blanks)] = ' ';
    }
    if (left == 0)
    {
        pos += Width;
        write += Width;
        return true;
    }
    const auto plain = static_cast<std::size_t>(std::countr_zero(left));
    write += plain;
    pos += plain;
    const auto c = static_cast<unsigned char>(html[pos]);
    if (c == '&')
    {
        if (!starts_at(html, pos, "&amp;"))
        {
            return false;
        }
        *write++ = '&';
        pos += 5;
        return true;
    }
    if (c >= 0x80 || pos + 1 == html.size())
    {
        return false;
    }
    const auto next = static_cast<unsigned char>(html[pos + 1]);
    if (may_start_space(next) || next == '>')
    {
        return false;
    }
    if (write == start || write[-1] != '<')
    {
        *write++ = ' ';
    }
    ++pos;
    return true;
}

// The blocks of thirty-two while the text holds one from `pos` on; sets
// `stopped` when a byte needs the squash's own steps.
__attribute__((target("avx2"))) std::size_t copy_blocks_avx2(
    std::string_view html,
    std::size_t pos,
    const char* start,
    char*& write,
    bool& stopped) noexcept
{
    const __m256i amp = _mm256_set1_epi8('&');
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8(0x09);
    const __m256i four = _mm256_set1_epi8(4);
    const __m256i c2 = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i e1 = _mm256_set1_epi8(static_cast<char>(0xE1));
    const __m256i two = _mm256_set1_epi8(2);
    const __m256i lt = _mm256_set1_epi8('<');
    const __m256i gt = _mm256_set1_epi8('>');
    while (html.size() - pos >= 32)
    {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(html.data() + pos));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(write), block);
        // 09 to 0D and E1 to E3 as unsigned ranges.
        const __m256i control = _mm256_sub_epi8(block, tab);
        const __m256i lead = _mm256_sub_epi8(block, e1);
        const __m256i space = _mm256_or_si256(
            _mm256_cmpeq_epi8(block, blank),
            _mm256_cmpeq_epi8(_mm256_min_epu8(control, four), control));
        const __m256i stop = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, amp), space),
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(lead, two), lead), _mm256_cmpeq_epi8(block, c2)));
        const BlockBits bits{
            .stop = static_cast<unsigned>(_mm256_movemask_epi8(stop)),
            .ascii_space = static_cast<unsigned>(_mm256_movemask_epi8(space)),
            .open = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lt))),
            .close = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, gt))),
        };
        if (!take_block<32>(html, pos, start, write, bits))
        {
            stopped = true;
            return pos;
        }
    }
    return pos;
}
#endif

// Copies the bytes from `pos` on, as the squash writes them, up to the next
// byte that may start a space or an entity and that needs the squash's own
// steps; returns where that one stands (the end when none). Taken on the way:
// a lone ASCII white space between two characters that need no step (one
// blank, none after '<' nor before '>') and "&amp;". `write` (after `start`)
// may take a whole block of sixteen or thirty-two wherever the text still
// holds one from `pos` on; nothing is pending when it is called.
std::size_t copy_plain_run(std::string_view html, std::size_t pos, const char* start, char*& write) noexcept
{
#if defined(__x86_64__)
    if (common::cpu::has_avx2())
    {
        bool stopped = false;
        pos = copy_blocks_avx2(html, pos, start, write, stopped);
        if (stopped)
        {
            return pos;
        }
    }
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8(0x09);
    const __m128i four = _mm_set1_epi8(4);
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i e1 = _mm_set1_epi8(static_cast<char>(0xE1));
    const __m128i two = _mm_set1_epi8(2);
    while (html.size() - pos >= 16)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(html.data() + pos));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(write), block);
        // 09 to 0D and E1 to E3 as unsigned ranges.
        const __m128i control = _mm_sub_epi8(block, tab);
        const __m128i lead = _mm_sub_epi8(block, e1);
        const __m128i space =
            _mm_or_si128(_mm_cmpeq_epi8(block, blank), _mm_cmpeq_epi8(_mm_min_epu8(control, four), control));
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, amp), space),
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(lead, two), lead), _mm_cmpeq_epi8(block, c2)));
        const BlockBits bits{
            .stop = static_cast<unsigned>(_mm_movemask_epi8(stop)),
            .ascii_space = static_cast<unsigned>(_mm_movemask_epi8(space)),
            .open = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')))),
            .close = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('>')))),
        };
        if (!take_block<16>(html, pos, start, write, bits))
        {
            return pos;
        }
    }
#else
    (void)start;
#endif
    while (pos < html.size() && !may_start_space(static_cast<unsigned char>(html[pos])))
    {
        *write++ = html[pos++];
    }
    return pos;
}

// A numeric reference's number ("65", "x41", "+65"); none when malformed or
// beyond 32 bits.
std::optional<std::uint32_t> reference_number(std::string_view digits) noexcept
{
    unsigned base = 10;
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X'))
    {
        base = 16;
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.front() == '+')
    {
        digits.remove_prefix(1);
    }
    if (digits.empty())
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits)
    {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
        {
            digit = static_cast<unsigned>(c - '0');
        }
        else if (base == 16 && c >= 'a' && c <= 'f')
        {
            digit = static_cast<unsigned>(c - 'a' + 10);
        }
        else if (base == 16 && c >= 'A' && c <= 'F')
        {
            digit = static_cast<unsigned>(c - 'A' + 10);
        }
        else
        {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > UINT32_MAX)
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

#if defined(__x86_64__)
// How often a byte stands in a game page's markup, scripts and text, by rank:
// the earlier in the list, the more often. A search compares two bytes of its
// needle at every place, the two that stand least often, so that few places
// pass on to the whole comparison. Bytes not listed (capitals, digits past the
// list, most of the rest) count as rare; the lead bytes of Cyrillic in UTF-8
// and the Cyrillic letters of windows-1251 count as common.
constexpr std::string_view COMMON_BYTES = " \"<>=/etaoinsrdlchpum.f;:-_gb'w(),yvk0123456789\n\t&?#x[]{}z+!j*q%@$|\\^`~";

constexpr std::array<std::uint8_t, 256> commonness()
{
    std::array<std::uint8_t, 256> rank{};
    for (std::size_t i = 0; i < COMMON_BYTES.size(); ++i)
    {
        rank[static_cast<unsigned char>(COMMON_BYTES[i])] = static_cast<std::uint8_t>(250 - i);
    }
    rank[0xD0] = 252;
    rank[0xD1] = 251;
    for (unsigned b = 0xE0; b <= 0xFF; ++b)
    {
        rank[b] = 120;
    }
    return rank;
}

constexpr std::array<std::uint8_t, 256> COMMONNESS = commonness();

// The two places of the needle compared at every place of the text, the
// first before the second.
struct Anchors
{
    std::size_t first = 0;
    std::size_t second = 0;
};

// The rarest byte, then the rarest of the other places (one of another value
// where there is one, since two equal bytes pass together).
Anchors pick_anchors(std::string_view needle) noexcept
{
    const auto rank = [&](std::size_t i) {
        return COMMONNESS[static_cast<unsigned char>(needle[i])];
    };
    std::size_t rarest = 0;
    for (std::size_t i = 1; i < needle.size(); ++i)
    {
        if (rank(i) < rank(rarest))
        {
            rarest = i;
        }
    }
    std::size_t other = rarest == 0 ? 1 : 0;
    for (std::size_t i = 0; i < needle.size(); ++i)
    {
        if (i == rarest)
        {
            continue;
        }
        const bool differs = needle[i] != needle[rarest];
        const bool other_differs = needle[other] != needle[rarest];
        if ((differs && !other_differs) || (differs == other_differs && rank(i) < rank(other)))
        {
            other = i;
        }
    }
    return rarest < other ? Anchors{rarest, other} : Anchors{other, rarest};
}

// A scan that ran out of whole blocks without a match.
constexpr std::size_t SCANNED_TO_END = std::string_view::npos - 1;

// The first place of a block, from `at` on, whose anchors pass (bits of
// `both`) and where the whole needle stands; npos when none.
std::size_t whole_match(std::string_view text, std::string_view needle, std::size_t at, std::uint32_t both) noexcept
{
    while (both != 0)
    {
        const auto place = at + static_cast<std::size_t>(std::countr_zero(both));
        if (std::memcmp(text.data() + place, needle.data(), needle.size()) == 0)
        {
            return place;
        }
        both &= both - 1;
    }
    return std::string_view::npos;
}

// The first match at or after `pos`, sixteen places at a time; the last
// places go in one block that ends with them, with those already looked at
// left out. SCANNED_TO_END when the text has fewer than sixteen places, `pos`
// unchanged. The text holds at least the needle from `pos` on.
std::size_t find_anchored_sse2(
    std::string_view text,
    std::string_view needle,
    Anchors anchors,
    std::size_t pos) noexcept
{
    const char* const data = text.data();
    const std::size_t places = text.size() - needle.size() + 1;
    if (places < 16)
    {
        return SCANNED_TO_END;
    }
    const __m128i first_byte = _mm_set1_epi8(needle[anchors.first]);
    const __m128i second_byte = _mm_set1_epi8(needle[anchors.second]);
    const auto passing = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + anchors.first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + anchors.second));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first_byte), _mm_cmpeq_epi8(b, second_byte))));
    };
    std::size_t at = pos;
    for (; at + 16 <= places; at += 16)
    {
        if (const std::uint32_t both = passing(at); both != 0)
        {
            if (const auto found = whole_match(text, needle, at, both); found != std::string_view::npos)
            {
                return found;
            }
        }
    }
    if (at == places)
    {
        return std::string_view::npos;
    }
    const std::size_t last = places - 16;
    return whole_match(text, needle, last, passing(last) & (0xFFFFu << (at - last)));
}

// The places of the thirty-two from `at` whose anchors pass, as bits.
__attribute__((target("avx2"))) std::uint32_t passing_avx2(
    const char* at,
    Anchors anchors,
    __m256i first_byte,
    __m256i second_byte) noexcept
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + anchors.first));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + anchors.second));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first_byte), _mm256_cmpeq_epi8(b, second_byte))));
}

// The same thirty-two places at a time, where the processor has AVX2.
__attribute__((target("avx2"))) std::size_t find_anchored_avx2(
    std::string_view text,
    std::string_view needle,
    Anchors anchors,
    std::size_t pos) noexcept
{
    const char* const data = text.data();
    const std::size_t places = text.size() - needle.size() + 1;
    if (places < 32)
    {
        return SCANNED_TO_END;
    }
    const __m256i first_byte = _mm256_set1_epi8(needle[anchors.first]);
    const __m256i second_byte = _mm256_set1_epi8(needle[anchors.second]);
    std::size_t at = pos;
    for (; at + 32 <= places; at += 32)
    {
        if (const std::uint32_t both = passing_avx2(data + at, anchors, first_byte, second_byte); both != 0)
        {
            if (const auto found = whole_match(text, needle, at, both); found != std::string_view::npos)
            {
                return found;
            }
        }
    }
    if (at == places)
    {
        return std::string_view::npos;
    }
    const std::size_t last = places - 32;
    return whole_match(
        text,
        needle,
        last,
        passing_avx2(data + last, anchors, first_byte, second_byte) & (0xFFFFFFFFu << (at - last)));
}

// The places left after the whole blocks, one by one.
std::size_t find_anchored_tail(
    std::string_view text,
    std::string_view needle,
    Anchors anchors,
    std::size_t pos) noexcept
{
    const std::size_t places = text.size() - needle.size() + 1;
    for (; pos < places; ++pos)
    {
        if (text[pos + anchors.first] == needle[anchors.first] &&
            text[pos + anchors.second] == needle[anchors.second] &&
            std::memcmp(text.data() + pos, needle.data(), needle.size()) == 0)
        {
            return pos;
        }
    }
    return std::string_view::npos;
}

// The readers search the same few literals again and again, most of them
// within a row of a page, where choosing the anchors would cost more than
// the search: the anchors of recent needles stay, by address and length,
// each needle in one slot picked from those, so that a search looks at one
// entry and not a list. Two needles of one slot only pick their anchors
// again. Different bytes at a known address only make for worse anchors,
// never a wrong answer, since every place they pass is compared whole.
Anchors recent_anchors(std::string_view needle) noexcept
{
    struct Entry
    {
        const char* data = nullptr;
        std::size_t size = 0;
        Anchors anchors;
    };

    thread_local std::array<Entry, 64> recent{};
    const auto address = reinterpret_cast<std::uintptr_t>(needle.data());
    Entry& entry = recent[((address >> 2) ^ (address >> 8) ^ needle.size()) % recent.size()];
    if (entry.data != needle.data() || entry.size != needle.size())
    {
        entry = Entry{needle.data(), needle.size(), pick_anchors(needle)};
    }
    return entry.anchors;
}

#endif

} // namespace

bool is_white_space(char32_t c) noexcept
{
    if (c < 0x80)
    {
        return ascii_white_space(static_cast<unsigned char>(c));
    }
    // Beyond ASCII only U+0080 to U+00BF and U+1000 to U+3FFF (the lead bytes
    // C2 and E1 to E3) hold white space: Cyrillic text need not ask ICU.
    if ((c >= 0xC0 && c < 0x1000) || c >= 0x4000)
    {
        return false;
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphabetic(char32_t c) noexcept
{
    if (c < 0x80)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) noexcept
{
    if (c < 0x80)
    {
        return c >= '0' && c <= '9';
    }
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

std::string_view trim_start(std::string_view text) noexcept
{
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const std::size_t length = white_space_length(text, pos);
        if (length == 0)
        {
            break;
        }
        pos += length;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text) noexcept
{
    std::size_t end = text.size();
    while (end > 0)
    {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80)
        {
            if (!ascii_white_space(last))
            {
                break;
            }
            --end;
            continue;
        }
        std::size_t start = 0;
        if (!is_white_space(utf8::previous(text, end, start)))
        {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) noexcept
{
    return trim_end(trim_start(text));
}

bool is_blank(std::string_view text) noexcept
{
    return trim_start(text).empty();
}

std::vector<std::string_view> split_white_space(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    std::size_t piece_start = std::string_view::npos;
    while (pos < text.size())
    {
        const std::size_t ws = white_space_length(text, pos);
        if (ws > 0)
        {
            if (piece_start != std::string_view::npos)
            {
                pieces.push_back(text.substr(piece_start, pos - piece_start));
                piece_start = std::string_view::npos;
            }
            pos += ws;
            continue;
        }
        if (piece_start == std::string_view::npos)
        {
            piece_start = pos;
        }
        pos += code_point_length(text, pos);
    }
    if (piece_start != std::string_view::npos)
    {
        pieces.push_back(text.substr(piece_start));
    }
    return pieces;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    return split(text, std::string_view(&separator, 1));
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator, std::size_t limit)
{
    std::vector<std::string_view> pieces;
    while (pieces.size() < limit)
    {
        const auto at = separator.empty() ? std::string_view::npos : text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
        {
            break;
        }
        text.remove_prefix(at + separator.size());
    }
    return pieces;
}

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) noexcept
{
    if (from > text.size() || needle.size() > text.size() - from)
    {
        return std::string_view::npos;
    }
    if (needle.empty())
    {
        return from;
    }
    std::size_t pos = from;
#if defined(__x86_64__)
    if (needle.size() >= 2)
    {
        const Anchors anchors = recent_anchors(needle);
        std::size_t found = common::cpu::has_avx2() ? find_anchored_avx2(text, needle, anchors, pos) : SCANNED_TO_END;
        if (found == SCANNED_TO_END)
        {
            found = find_anchored_sse2(text, needle, anchors, pos);
        }
        return found != SCANNED_TO_END ? found : find_anchored_tail(text, needle, anchors, pos);
    }
#endif
    const void* found = ::memmem(text.data() + pos, text.size() - pos, needle.data(), needle.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

std::string decode_cp1251(std::string_view bytes)
{
    return common::cp1251::decode(bytes);
}

std::string squash_html_spaces(std::string_view html)
{
    // The text never grows: every blank written stands for at least one
    // character or entity read, so the writer stays behind the reader and a
    // whole block stored where the reader still has one fits.
    std::string out;
    out.resize_and_overwrite(html.size(), [html](char* const start, std::size_t) {
        char* write = start;
        bool pending = false;
        std::size_t pos = 0;
        const auto gap = [&] {
            if (write == start || write[-1] != '<')
            {
                pending = true;
            }
        };
        while (pos < html.size())
        {
            const char c = html[pos];
            if (c == '&' && starts_at(html, pos, "&nbsp;"))
            {
                gap();
                pos += 6;
                continue;
            }
            if (const std::size_t ws = white_space_length(html, pos); ws > 0)
            {
                gap();
                pos += ws;
                // The rest of an ASCII run changes nothing more.
                while (pos < html.size() && ascii_white_space(static_cast<unsigned char>(html[pos])))
                {
                    ++pos;
                }
                continue;
            }
            if (c == '&' && starts_at(html, pos, "&amp;"))
            {
                if (pending)
                {
                    *write++ = ' ';
                    pending = false;
                }
                *write++ = '&';
                pos += 5;
                continue;
            }
            if (pending && c != '>')
            {
                *write++ = ' ';
            }
            pending = false;
            if (static_cast<unsigned char>(c) < 0x80)
            {
                *write++ = c;
                ++pos;
            }
            else
            {
                const std::size_t first = std::min(pos + code_point_length(html, pos), html.size());
                std::memcpy(write, html.data() + pos, first - pos);
                write += first - pos;
                pos = first;
            }
            pos = copy_plain_run(html, pos, start, write);
        }
        if (pending)
        {
            *write++ = ' ';
        }
        return static_cast<std::size_t>(write - start);
    });
    return out;
}

std::string decode_html_entities(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, char>, 5> NAMED = {{
        {"&nbsp;", ' '},
        {"&lt;", '<'},
        {"&gt;", '>'},
        {"&quot;", '"'},
        {"&amp;", '&'},
    }};
    std::string out;
    out.reserve(text.size());
    forward_find::ForwardFind next_semicolon(text, ";");
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const auto amp = text.find('&', pos);
        if (amp == std::string_view::npos)
        {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        // Every reference ends with ';': past the last one nothing changes.
        if (next_semicolon(amp) == std::string_view::npos)
        {
            out.append(text.substr(amp));
            break;
        }
        pos = amp;
        bool replaced = false;
        for (const auto& [entity, c] : NAMED)
        {
            if (starts_at(text, pos, entity))
            {
                out.push_back(c);
                pos += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced && starts_at(text, pos, "&#"))
        {
            const auto semi = next_semicolon(pos + 2);
            if (semi != std::string_view::npos)
            {
                const auto number = reference_number(text.substr(pos + 2, semi - pos - 2));
                // A scalar value, NUL included; a surrogate or a number past
                // U+10FFFF stays as written.
                if (number && *number <= 0x10FFFF && !(*number >= 0xD800 && *number <= 0xDFFF))
                {
                    utf8::append(out, static_cast<char32_t>(*number));
                    pos = semi + 1;
                    replaced = true;
                }
            }
        }
        if (!replaced)
        {
            out.push_back('&');
            ++pos;
        }
    }
    return out;
}

std::string html_to_text(std::string_view html)
{
    std::string plain;
    plain.reserve(html.size());
    bool in_tag = false;
    for (const char c : html)
    {
        if (c == '<')
        {
            plain.push_back(' ');
            in_tag = true;
        }
        else if (c == '>')
        {
            in_tag = false;
        }
        else if (!in_tag)
        {
            plain.push_back(c);
        }
    }
    std::string out;
    out.reserve(plain.size());
    for (const std::string_view piece : split_white_space(plain))
    {
        if (!out.empty())
        {
            out.push_back(' ');
        }
        out.append(piece);
    }
    return out;
}

QueryMap parse_query(std::string_view url)
{
    QueryMap map;
    for_each_query_pair(url, [&](std::string_view key, std::string_view value) {
        map.insert_or_assign(std::string(key), std::string(value));
        return true;
    });
    return map;
}

std::optional<std::string_view> query_param(std::string_view url, std::string_view key)
{
    std::optional<std::string_view> found;
    for_each_query_pair(url, [&](std::string_view k, std::string_view value) {
        if (k == key)
        {
            found = value;
            return false;
        }
        return true;
    });
    return found;
}

std::string percent_decode_text(std::string_view value)
{
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        if (c == '%' && i + 2 < value.size() && common::percent::hex_digit(value[i + 1]) >= 0 &&
            common::percent::hex_digit(value[i + 2]) >= 0)
        {
            bytes.push_back(static_cast<char>(
                common::percent::hex_digit(value[i + 1]) * 16 + common::percent::hex_digit(value[i + 2])));
            i += 2;
        }
        else if (c == '+')
        {
            bytes.push_back(' ');
        }
        else
        {
            bytes.push_back(c);
        }
    }
    return decode_cp1251(bytes);
}

namespace
{

constexpr std::string_view MAIN_PHP = "main.php";

// The bytes a link runs over, by a table: a link is read byte by byte.
constexpr std::array<bool, 256> URL_CHARS = [] {
    std::array<bool, 256> chars{};
    for (unsigned c = 0; c < 256; ++c)
    {
        chars[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' || c == '&' ||
                   c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '?' || c == '_';
    }
    return chars;
}();

bool url_char(char c) noexcept
{
    return URL_CHARS[static_cast<unsigned char>(c)];
}

// `text.rfind(MAIN_PHP, last)`, its first byte looked at before the whole
// text is compared (the string search compares the whole text at every place).
std::size_t last_main_php(std::string_view text, std::size_t last) noexcept
{
    if (text.size() < MAIN_PHP.size())
    {
        return std::string_view::npos;
    }
    for (std::size_t at = std::min(last, text.size() - MAIN_PHP.size()) + 1; at-- > 0;)
    {
        if (text[at] == MAIN_PHP.front() && text.substr(at, MAIN_PHP.size()) == MAIN_PHP)
        {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string extract_main_php_link(std::string_view text, std::size_t pos)
{
    pos = std::min(pos, text.size());
    std::size_t start = pos;
    if (pos >= MAIN_PHP.size())
    {
        if (const auto at = last_main_php(text, pos - MAIN_PHP.size()); at != std::string_view::npos)
        {
            start = at;
        }
    }
    std::size_t end = start;
    while (end < text.size() && url_char(text[end]))
    {
        ++end;
    }
    return std::string(text.substr(start, end - start));
}

bool query_has_get_id_6(std::string_view url)
{
    if (url.find('?') == std::string_view::npos)
    {
        return false;
    }
    // The whole URL: the query starts at its first '?' only, whatever follows.
    bool found = false;
    for_each_query_pair(url, [&](std::string_view key, std::string_view value) {
        found = key == "get_id" && value == "6";
        return !found;
    });
    return found;
}

bool is_cacheable_static_get(std::string_view method, std::string_view path)
{
    static constexpr std::array<std::string_view, 11> SUFFIXES =
        {".gif", ".png", ".jpg", ".jpeg", ".ico", ".svg", ".css", ".js", ".woff", ".woff2", ".ttf"};
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (method.size() != 3 || lower(method[0]) != 'g' || lower(method[1]) != 'e' || lower(method[2]) != 't')
    {
        return false;
    }
    std::string cut(path.substr(0, path.find('?')));
    for (char& c : cut)
    {
        c = lower(c);
    }
    for (const std::string_view suffix : SUFFIXES)
    {
        if (cut.ends_with(suffix))
        {
            return true;
        }
    }
    return false;
}

std::string PageParseError::text() const
{
    struct Visitor
    {
        std::string operator()(const MissingMarker& e) const
        {
            return fmt::format("required marker `{}` is absent", e.marker);
        }

        std::string operator()(const MalformedJson& e) const
        {
            return "malformed JSON: " + e.message;
        }

        std::string operator()(const UnexpectedShape& e) const
        {
            return "unexpected shape: " + e.what;
        }

        std::string operator()(const PageFailed& e) const
        {
            return to_text(e.kind) + " page parse failed: " + e.text;
        }
    };

    return std::visit(Visitor{}, detail_);
}

} // namespace ruzad_ived::page::text
