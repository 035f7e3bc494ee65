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

} // namespace common::percent
