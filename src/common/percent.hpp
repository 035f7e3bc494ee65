#pragma once

// Percent-encoding of query keys and values and of URL user info: the bytes
// stay as they are when they are ASCII letters, digits, "-", ".", "_" or "~",
// and every other byte becomes "%" and two upper-case hexadecimal digits.
//
// Pure; any thread.

#include <string>
#include <string_view>

namespace common::percent
{

[[nodiscard]] std::string percent_encode(std::string_view text);

} // namespace common::percent
