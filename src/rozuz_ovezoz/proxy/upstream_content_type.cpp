/*
 * Classifies an upstream answer by its Content-Type header. Both tests go through
 * `clean_content_type`, so a missing or rejected value makes both false. They compare prefixes
 * without regard to case, so parameters after the type do not matter.
 */
#include "rozuz_ovezoz/proxy/upstream_content_type.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace rozuz_ovezoz::proxy::upstream_content_type
{

namespace
{

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    // `substr` stops at the end of a shorter text, so "text" is simply unequal to "text/html".
    return http::iequals(text.substr(0, prefix.size()), prefix);
}

} // namespace

std::optional<std::string> clean_content_type(std::span<const http::Header> headers)
{
    auto value = http::find_header(headers, "Content-Type");
    if (!value)
    {
        return std::nullopt;
    }
    for (const char c : *value)
    {
        const auto byte = static_cast<unsigned char>(c);
        // Space is 0x20 and passes, so "text/html; charset=utf-8" is kept whole; 0x7F or a byte
        // such as 0xE9 rejects the entire value.
        if (!(byte == '\t' || (byte >= 0x20 && byte <= 0x7E)))
        {
            return std::nullopt;
        }
    }
    return value;
}

bool is_html_response(std::span<const http::Header> headers)
{
    const auto value = clean_content_type(headers);
    return value && starts_with_nocase(*value, "text/html");
}

bool is_passthrough_content(std::span<const http::Header> headers)
{
    const auto value = clean_content_type(headers);
    if (!value)
    {
        return false;
    }
    for (const char* prefix : {"image/", "font/", "application/octet-stream"})
    {
        if (starts_with_nocase(*value, prefix))
        {
            return true;
        }
    }
    return false;
}

} // namespace rozuz_ovezoz::proxy::upstream_content_type
