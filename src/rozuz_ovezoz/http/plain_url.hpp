#pragma once

// The quick reading of a request URL's scheme, host and port, for the plain
// form nearly every request has; curl's URL parser reads every other form.

#include <optional>
#include <string_view>

#include "rozuz_ovezoz/http/http.hpp"

namespace rozuz_ovezoz::http::detail
{

// Scheme, host (lower case) and port of "http(s)://host[:port][/?#...]" in
// printable ASCII with a host of letters, digits, dots and dashes; none for
// any other form. Where it answers, curl's parser answers the same three
// parts; a host whose labels all begin with a digit counts only as a dotted
// quad, since curl rewrites the other numeric forms. `path` and `query` stay
// empty.
[[nodiscard]] std::optional<UrlParts> read_plain_url(std::string_view url);

} // namespace rozuz_ovezoz::http::detail
