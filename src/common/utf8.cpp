#include "common/utf8.hpp"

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

// The well-formed sequences as `next` reads them, checked byte by byte
// without building the characters.
bool is_valid(std::string_view bytes) noexcept
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    std::size_t pos = 0;
    const std::size_t size = bytes.size();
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

} // namespace common::utf8
