/*
 * Encodes text byte by byte into percent escapes and decodes it in one pass. The encoder escapes
 * '%' itself, so decoding its output gives back the input bytes. Neither direction checks for
 * UTF-8 or treats '+' as a space.
 */
#include "common/percent.hpp"

#include <fmt/format.h>

namespace common::percent
{

namespace
{

bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

std::string percent_encode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        // Plain char may be signed; as an unsigned byte 0xC3 prints as "%C3" and not as a negative
        // number.
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte))
        {
            out.push_back(c);
        }
        else
        {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The bound keeps both digits inside the text: "%41" passes with 2 < 3 and gives 4 * 16 +
        // 1 = 65, 'A', while "%4" is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0)
        {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            // Decoded bytes are not read again, so "%2541" gives "%41".
            i += 2;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace common::percent
