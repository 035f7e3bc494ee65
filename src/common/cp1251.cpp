#include "common/cp1251.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace common::cp1251
{

namespace
{

// The upper half of the code page; 0x98 has no character and stands for U+0098.
constexpr std::array<char16_t, 128> UPPER_HALF = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The UTF-8 form of each upper-half byte: every one is below U+10000, so at
// most three bytes.
struct Utf8Form
{
    std::array<char, 3> bytes;
    unsigned char size;
};

constexpr std::array<Utf8Form, 128> UPPER_HALF_UTF8 = [] {
    std::array<Utf8Form, 128> out{};
    for (std::size_t i = 0; i < UPPER_HALF.size(); ++i)
    {
        const char32_t cp = UPPER_HALF[i];
        if (cp < 0x800)
        {
            out[i] = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
        }
        else
        {
            out[i] = {
                {static_cast<char>(0xE0 | (cp >> 12)),
                 static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))},
                3};
        }
    }
    return out;
}();

bool starts_with(std::string_view bytes, std::string_view mark)
{
    return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

} // namespace

std::string decode_windows_1251(std::string_view bytes)
{
    // ASCII goes across sixteen bytes at a time; a run of other bytes (a
    // Cyrillic word) takes the table byte by byte. The buffer holds three
    // bytes out per byte in, so a whole block may be stored where only part
    // of it counts.
    std::string out;
    out.resize_and_overwrite(bytes.size() * 3, [bytes](char* write, std::size_t) {
        char* const start = write;
        const char* read = bytes.data();
        const char* const end = read + bytes.size();
        const auto upper = [&write](unsigned char byte) {
            const auto& form = UPPER_HALF_UTF8[byte - 0x80];
            std::memcpy(write, form.bytes.data(), 3);
            write += form.size;
        };
#if defined(__SSE2__)
        while (end - read >= 16)
        {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write), block);
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (high == 0)
            {
                read += 16;
                write += 16;
                continue;
            }
            const auto ascii = static_cast<std::size_t>(std::countr_zero(high));
            read += ascii;
            write += ascii;
            do
            {
                // The letters C0 to FF are U+0410 to U+044F, two bytes each:
                // the next store does not wait for the table.
                const auto byte = static_cast<unsigned char>(*read);
                if (byte >= 0xC0)
                {
                    write[0] = static_cast<char>(byte < 0xF0 ? 0xD0 : 0xD1);
                    write[1] = static_cast<char>(byte < 0xF0 ? byte - 0x30 : byte - 0x70);
                    write += 2;
                }
                else
                {
                    upper(byte);
                }
                ++read;
            } while (read < end && static_cast<unsigned char>(*read) >= 0x80);
        }
#endif
        for (; read < end; ++read)
        {
            const auto byte = static_cast<unsigned char>(*read);
            if (byte < 0x80)
            {
                *write++ = static_cast<char>(byte);
            }
            else
            {
                upper(byte);
            }
        }
        return static_cast<std::size_t>(write - start);
    });
    return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::optional<char16_t> lead;
    std::size_t i = 0;
    while (i + 1 < bytes.size())
    {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        i += 2;
        const auto unit = static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
        if (lead)
        {
            if (unit >= 0xDC00 && unit <= 0xDFFF)
            {
                utf8::append(out, 0x10000 + ((static_cast<char32_t>(*lead) - 0xD800) << 10) + (unit - 0xDC00));
                lead.reset();
                continue;
            }
            // The pending lead is lost; this unit is read on its own.
            utf8::append(out, utf8::REPLACEMENT);
            lead.reset();
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            lead = unit;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            utf8::append(out, utf8::REPLACEMENT);
        }
        else
        {
            utf8::append(out, unit);
        }
    }
    // An odd last byte or an unpaired lead at the end is one error.
    if (lead || i < bytes.size())
    {
        utf8::append(out, utf8::REPLACEMENT);
    }
    return out;
}

bool has_byte_order_mark(std::string_view bytes) noexcept
{
    return starts_with(bytes, "\xEF\xBB\xBF") || starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF");
}

char32_t code_point(unsigned char byte) noexcept
{
    return byte < 0x80 ? char32_t{byte} : char32_t{UPPER_HALF[byte - 0x80]};
}

std::string decode(std::string_view bytes)
{
    if (starts_with(bytes, "\xEF\xBB\xBF"))
    {
        return utf8::sanitize(bytes.substr(3));
    }
    if (starts_with(bytes, "\xFF\xFE"))
    {
        return decode_utf16(bytes.substr(2), false);
    }
    if (starts_with(bytes, "\xFE\xFF"))
    {
        return decode_utf16(bytes.substr(2), true);
    }
    return decode_windows_1251(bytes);
}

std::optional<unsigned char> encode_code_point(char32_t cp) noexcept
{
    if (cp < 0x80)
    {
        return static_cast<unsigned char>(cp);
    }
    if (cp >= 0x0410 && cp <= 0x044F)
    {
        return static_cast<unsigned char>(cp - 0x0410 + 0xC0);
    }
    for (std::size_t i = 0; i < 0x40; ++i)
    {
        if (UPPER_HALF[i] == cp)
        {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

namespace
{

// How many bytes from `pos` on are ASCII.
std::size_t ascii_run(std::string_view text, std::size_t pos) noexcept
{
    const std::size_t start = pos;
#if defined(__SSE2__)
    while (text.size() - pos >= 16)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high != 0)
        {
            return pos - start + static_cast<std::size_t>(std::countr_zero(high));
        }
        pos += 16;
    }
#endif
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
    {
        ++pos;
    }
    return pos - start;
}

} // namespace

std::string encode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
    {
        // ASCII is the same bytes in both: a run of it is copied whole.
        const std::size_t ascii = ascii_run(text, pos);
        out.append(text.substr(pos, ascii));
        pos += ascii;
        if (pos == text.size())
        {
            break;
        }
        const char32_t cp = utf8::next(text, pos);
        if (const auto byte = encode_code_point(cp))
        {
            out.push_back(static_cast<char>(*byte));
        }
        else
        {
            out += fmt::format("&#{};", static_cast<std::uint32_t>(cp));
        }
    }
    return out;
}

} // namespace common::cp1251
