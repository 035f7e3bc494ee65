#pragma once

// The game's character set. Pages and replies arrive as windows-1251 bytes
// and are decoded once, at the edge; game forms and URLs are encoded back.

#include <optional>
#include <string>
#include <string_view>

namespace common::cp1251
{

// Bytes of a page or reply to UTF-8 text. A leading byte-order mark selects
// UTF-8 (EF BB BF), UTF-16LE (FF FE) or UTF-16BE (FE FF) for the rest and
// never reaches the text; otherwise every byte is windows-1251. Ill-formed
// UTF-8 or UTF-16 becomes U+FFFD. Never fails.
[[nodiscard]] std::string decode(std::string_view bytes);

// Every byte as windows-1251, no byte-order mark looked for.
[[nodiscard]] std::string decode_windows_1251(std::string_view bytes);

// Whether the bytes start with one of the byte-order marks that `decode`
// follows. Without one, `decode` is `decode_windows_1251`: every ASCII byte
// stands for itself and every other byte for one character beyond ASCII.
[[nodiscard]] bool has_byte_order_mark(std::string_view bytes) noexcept;

// The character of one windows-1251 byte.
[[nodiscard]] char32_t code_point(unsigned char byte) noexcept;

[[nodiscard]] std::string decode_utf16(std::string_view bytes, bool big_endian);

// The windows-1251 byte of a code point, when the code page has one.
[[nodiscard]] std::optional<unsigned char> encode_code_point(char32_t code_point) noexcept;

// UTF-8 text to windows-1251 bytes; a character the code page lacks becomes
// its decimal character reference ("&#228;"). Never fails.
[[nodiscard]] std::string encode(std::string_view text);

} // namespace common::cp1251
