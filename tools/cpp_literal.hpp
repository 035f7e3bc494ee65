#pragma once

// A C++ string literal of any bytes, for the build tools that write C++.

#include <cstdio>
#include <string>
#include <string_view>

namespace keldmark_tools
{

inline std::string cpp_literal(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20 || byte >= 0x7f)
        {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", byte);
            out += buffer;
        }
        else
        {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace keldmark_tools
