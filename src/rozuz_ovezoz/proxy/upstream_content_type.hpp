#pragma once

// What an upstream answer's Content-Type says about its body: a document, or
// content that passes through unrewritten (images, fonts, octet streams). A
// value with a byte outside visible ASCII and tab is neither, so such a body is
// rewritten as text.

#include <optional>
#include <span>
#include <string>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::proxy::upstream_content_type
{

// The Content-Type value when every byte of it is visible ASCII or tab.
[[nodiscard]] std::optional<std::string> clean_content_type(std::span<const http::Header> headers);

[[nodiscard]] bool is_html_response(std::span<const http::Header> headers);

[[nodiscard]] bool is_passthrough_content(std::span<const http::Header> headers);

} // namespace rozuz_ovezoz::proxy::upstream_content_type
