#pragma once

// The quick reading of a request URL's scheme, host and port, for the plain
// form nearly every request has; curl's URL parser reads every other form.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::http::plain_url
{

// Scheme, host (lower case) and port of "http(s)://host[:port][/?#...]" in
// printable ASCII with a host of letters, digits, dots and dashes; none for
// any other form. Where it answers, curl's parser answers the same three
// parts; a host whose labels all begin with a digit counts only as a dotted
// quad, since curl rewrites the other numeric forms. Without `whole`, `path`
// and `query` stay empty; with it they are read too, and a path or query
// curl might change (a dot segment, a byte outside letters, digits and the
// plain marks) leaves the whole URL to curl.
[[nodiscard]] std::optional<UrlParts> read_plain_url(std::string_view url, bool whole = false);

// The same parts as curl's parser reads them, for any form.
[[nodiscard]] std::expected<UrlParts, std::string> read_url_with_curl(const std::string& url, bool whole);

} // namespace rozuz_ovezoz::http::plain_url
