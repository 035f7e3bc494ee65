#pragma once

// The Date header of an HTTP answer: the three HTTP-date forms
// ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"), read into Unix seconds.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace common::http_date
{

// The longest header value read; longer values are no date.
inline constexpr std::size_t HTTP_DATE_LIMIT = 64;

// Unix seconds; none for a value with a byte outside visible ASCII and tab,
// one that is not an HTTP-date, or a date before 1970.
[[nodiscard]] std::optional<std::int64_t> parse_http_date(std::string_view value);

} // namespace common::http_date
