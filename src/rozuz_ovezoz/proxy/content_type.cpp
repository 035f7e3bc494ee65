/*
 * Reads the Content-Type of an upstream answer and sorts answers into HTML and content passed
 * through. Both tests go through `clean_content_type`, so a missing or malformed value belongs to
 * neither group.
 */
#include "rozuz_ovezoz/proxy/content_type.hpp"

#include <optional>
#include <string>

#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rozuz_ovezoz::proxy::content_type
{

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
        // One byte outside tab and printable ASCII rejects the whole value; nothing is trimmed or
        // replaced.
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
    return value && scan::equals_ascii_nocase_at(*value, 0, "text/html");
}

bool is_passthrough_content(std::span<const http::Header> headers)
{
    const auto value = clean_content_type(headers);
    if (!value)
    {
        return false;
    }
    // Compared at the start of the value without regard to letter case, so "Image/PNG" matches
    // "image/".
    for (const char* prefix : {"image/", "font/", "application/octet-stream"})
    {
        if (scan::equals_ascii_nocase_at(*value, 0, prefix))
        {
            return true;
        }
    }
    return false;
}

} // namespace rozuz_ovezoz::proxy::content_type
