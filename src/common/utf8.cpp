#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace common::utf8
{

void append(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
        return;
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    {
        cp = REPLACEMENT;
    }
    if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t next(std::string_view text, std::size_t& pos) noexcept
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(pos);
    ++pos;
    if (lead < 0x80)
    {
        return lead;
    }
    int needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        needed = 1;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
        needed = 2;
        cp = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
        needed = 3;
        cp = lead & 0x07;
    }
    else
    {
        return REPLACEMENT;
    }
    for (int seen = 0; seen < needed; ++seen)
    {
        // A byte out of range ends the sequence and is read again on its own.
        if (pos >= text.size() || byte(pos) < lower || byte(pos) > upper)
        {
            return REPLACEMENT;
        }
        cp = (cp << 6) | (byte(pos) & 0x3F);
        ++pos;
        lower = 0x80;
        upper = 0xBF;
    }
    return cp;
}

char32_t previous(std::string_view text, std::size_t end, std::size_t& start) noexcept
{
    start = end - 1;
    for (int steps = 0; start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++steps)
    {
        --start;
    }
    std::size_t pos = start;
    const char32_t cp = next(text, pos);
    if (pos == end)
    {
        return cp;
    }
    start = end - 1;
    const auto last = static_cast<unsigned char>(text[start]);
    return last < 0x80 ? last : REPLACEMENT;
}

// The well-formed sequences as `next` reads them. Eight bytes at a time
// while the text holds only ASCII and two-byte letters (Cyrillic is), then
// byte by byte without building the characters from the first lead of a
// longer sequence on.
bool is_valid(std::string_view bytes) noexcept
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    constexpr std::uint64_t ONES = 0x0101'0101'0101'0101ULL;
    constexpr std::uint64_t HIGHS = ONES * 0x80;
    std::size_t pos = 0;
    const std::size_t size = bytes.size();
    // The top bit of byte 0 set when the word before ended in a lead byte.
    std::uint64_t carry = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while the text holds only one- and two-byte
    // characters, by the tests of the word loop below on byte masks.
    {
        unsigned open = 0;
        const __m128i top_two = _mm_set1_epi8(static_cast<char>(0xC0));
        const __m128i three_byte = _mm_set1_epi8(static_cast<char>(0xE0));
        const __m128i long_form = _mm_set1_epi8(static_cast<char>(0xFE));
        for (; pos + 16 <= size; pos += 16)
        {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + pos));
            const auto highs = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (highs == 0 && open == 0)
            {
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, three_byte), block)) != 0)
            {
                break;
            }
            const auto continuation = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_and_si128(block, top_two), _mm_set1_epi8(static_cast<char>(0x80)))));
            const unsigned lead = highs & ~continuation;
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(block, long_form), top_two)) != 0 ||
                continuation != (((lead << 1) | open) & 0xFFFF))
            {
                return false;
            }
            open = lead >> 15;
        }
        carry = open != 0 ? 0x80 : 0;
    }
#endif
    for (; pos + 8 <= size; pos += 8)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, sizeof(word));
        // Per byte, its bits 6 and 5 moved up to bit 7.
        const std::uint64_t six = word << 1;
        const std::uint64_t five = word << 2;
        const std::uint64_t continuation = word & ~six & HIGHS; // 10xxxxxx
        const std::uint64_t lead = word & six & ~five & HIGHS;  // 110xxxxx
        if ((word & six & five & HIGHS) != 0)                   // 111xxxxx
        {
            break;
        }
        // C0 and C1 lead only overlong forms: bits 4 to 1 all clear.
        const std::uint64_t long_form_bits = ((word & (ONES * 0x1E)) + ONES * 0x7F) & HIGHS;
        if ((lead & ~long_form_bits) != 0 || continuation != ((lead << 8) | carry))
        {
            return false;
        }
        carry = lead >> 56;
    }
    // A lead byte left open by the last word is read again with its sequence.
    pos -= carry != 0 ? 1 : 0;
    while (pos < size)
    {
        const unsigned char lead = byte(pos);
        if (lead < 0x80)
        {
            ++pos;
            continue;
        }
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            needed = 1;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            lower = lead == 0xE0 ? 0xA0 : 0x80;
            upper = lead == 0xED ? 0x9F : 0xBF;
            needed = 2;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF;
            needed = 3;
        }
        else
        {
            return false;
        }
        if (size - pos - 1 < needed || byte(pos + 1) < lower || byte(pos + 1) > upper)
        {
            return false;
        }
        for (std::size_t k = 2; k <= needed; ++k)
        {
            if ((byte(pos + k) & 0xC0) != 0x80)
            {
                return false;
            }
        }
        pos += needed + 1;
    }
    return true;
}

std::string sanitize(std::string_view bytes)
{
    // Most text is well formed, and that is checked faster than it is read.
    if (is_valid(bytes))
    {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size())
    {
        const std::size_t start = pos;
        const char32_t cp = next(bytes, pos);
        if (cp == REPLACEMENT && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
        {
            append(out, REPLACEMENT);
        }
        else
        {
            out.append(bytes.substr(start, pos - start));
        }
    }
    return out;
}

bool is_white_space(char32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) noexcept
{
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t pos = start;
        if (!is_white_space(next(text, pos)))
        {
            break;
        }
        start = pos;
    }
    std::size_t end = text.size();
    while (end > start)
    {
        std::size_t first = end;
        if (!is_white_space(previous(text, end, first)))
        {
            break;
        }
        end = first;
    }
    return text.substr(start, end - start);
}

std::string_view prefix(std::string_view text, std::size_t limit) noexcept
{
    if (text.size() <= limit)
    {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    {
        --end;
    }
    return text.substr(0, end);
}

} // namespace common::utf8
