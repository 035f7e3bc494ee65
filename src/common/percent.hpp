#pragma once

// Percent-encoding of query keys and values and of URL user info: the bytes
// stay as they are when they are ASCII letters, digits, "-", ".", "_" or "~",
// and every other byte becomes "%" and two upper-case hexadecimal digits.
//
// Decoding turns each %XX escape (either case) into its byte and keeps a '%'
// without two hexadecimal digits as it is.
//
// Pure; any thread.

#include <string>
#include <string_view>

namespace common::percent
{

[[nodiscard]] std::string percent_encode(std::string_view text);

[[nodiscard]] std::string percent_decode(std::string_view text);

// The value of one hexadecimal digit (either case), or -1.
[[nodiscard]] int hex_digit(char c);

} // namespace common::percent
