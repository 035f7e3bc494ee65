#pragma once

// UTF-8 reading and writing with the replacement rules of the WHATWG
// decoder: every maximal ill-formed subsequence reads as one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace common::utf8
{

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Appends the UTF-8 form of a code point; surrogates and values past
// U+10FFFF are written as U+FFFD.
void append(std::string& out, char32_t code_point);

// Reads the code point at `pos` and moves `pos` past it. Must not be called
// at the end of the text.
[[nodiscard]] char32_t next(std::string_view text, std::size_t& pos) noexcept;

// The code point that ends at `end` (end > 0), with `start` set to its first
// byte; bytes that are not one whole well-formed character read back one at
// a time as U+FFFD.
[[nodiscard]] char32_t previous(std::string_view text, std::size_t end, std::size_t& start) noexcept;

// True when every byte belongs to a well-formed character.
[[nodiscard]] bool is_valid(std::string_view bytes) noexcept;

// The whole text decoded and written back: ill-formed parts become U+FFFD.
[[nodiscard]] std::string sanitize(std::string_view bytes);

// The code points Unicode calls white space.
[[nodiscard]] bool is_white_space(char32_t code_point) noexcept;

// The text without the white space at both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// At most `limit` bytes of the text, never ending inside a character's
// bytes (a well-formed text stays well-formed).
[[nodiscard]] std::string_view prefix(std::string_view text, std::size_t limit) noexcept;

} // namespace common::utf8
