#pragma once

// Byte scans over raw page bodies (windows-1251, never decoded). Positions are
// byte offsets. Operations that take a body by value hand the same buffer back
// when nothing changes, so an untouched page is never copied.
//
// Pure functions; any thread.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/literal_set.hpp"

namespace rozuz_ovezoz::proxy::scan
{

// The body holds at `pos` "</" + `name` (ASCII case-insensitive) and then TAB,
// LF, CR, space or ">"; a byte must follow the name.
[[nodiscard]] bool closing_tag_at(std::string_view body, std::size_t pos, std::string_view name);

// body[..pos] + text + body[pos..]; `pos` past the end appends.
[[nodiscard]] std::string splice(std::string body, std::size_t pos, std::string_view text);

// Before the last closing "body" tag, else the last closing "html" tag, else at the end.
[[nodiscard]] std::string insert_before_closing(std::string body, std::string_view block);

// Every occurrence of `needle`, left to right and not overlapping, becomes
// `replacement`. With `skip`, an occurrence directly followed by that byte stays.
[[nodiscard]] std::string replace_all(
    std::string body,
    std::string_view needle,
    std::string_view replacement,
    std::optional<char> skip = std::nullopt);

// Where `replace_all` would replace, from `from` on: the start of every
// occurrence, ascending and not overlapping. `from` must lie before any
// occurrence that counts, so the result is the same as from 0.
[[nodiscard]] std::vector<std::size_t> find_matches(
    std::string_view body,
    std::string_view needle,
    std::optional<char> skip = std::nullopt,
    std::size_t from = 0);

// `body` with the `removed` bytes at each position of `at` (ascending, not
// overlapping) replaced by `text`; with `removed` 0, `text` goes before the
// byte at each position. One copy, allocated at its size.
[[nodiscard]] std::string replace_at(
    std::string_view body,
    std::span<const std::size_t> at,
    std::size_t removed,
    std::string_view text);

// The same written into `out`, whose capacity is kept (`body` must not be
// `out`): a caller that rewrites a page several times reuses one buffer.
// `front` bytes of no set value go before the result and `back` bytes of
// capacity after it.
void replace_at_into(
    std::string& out,
    std::string_view body,
    std::span<const std::size_t> at,
    std::size_t removed,
    std::string_view text,
    std::size_t front = 0,
    std::size_t back = 0);

// `out` made `front` + `size` bytes long with `back` more of capacity, and
// `write(to)` called to fill the `size` bytes at `to`; the `front` bytes
// before them keep no set value. Nothing is filled twice: a page written
// piece by piece this way pays no size check or terminator per piece.
template <typename Write>
void write_into(std::string& out, std::size_t front, std::size_t size, std::size_t back, Write&& write)
{
    out.clear();
    out.reserve(front + size + back);
    out.resize_and_overwrite(front + size, [&](char* data, std::size_t total) {
        write(data + front);
        return total;
    });
}

namespace detail
{

// `size` bytes, at least `N` and at most twice `N`, as two copies of `N`
// bytes that may overlap.
template <std::size_t N>
inline void copy_ends(char* to, const char* from, std::size_t size)
{
    std::memcpy(to, from, N);
    std::memcpy(to + size - N, from + size - N, N);
}

} // namespace detail

// Copies `text` to `to`; the byte after the copy. A rewrite writes a page as
// thousands of short pieces (the bytes between two edits, an inserted text):
// up to 64 bytes are copied inline, with no library call.
inline char* put(char* to, std::string_view text)
{
    const char* from = text.data();
    const std::size_t size = text.size();
    if (size > 64)
    {
        std::memcpy(to, from, size);
    }
    else if (size > 32)
    {
        detail::copy_ends<32>(to, from, size);
    }
    else if (size > 16)
    {
        detail::copy_ends<16>(to, from, size);
    }
    else if (size > 8)
    {
        detail::copy_ends<8>(to, from, size);
    }
    else if (size >= 4)
    {
        detail::copy_ends<4>(to, from, size);
    }
    else if (size > 0)
    {
        // One to three bytes: the first, the middle and the last.
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
    return to + size;
}

// A fixed set of needles found in one pass over a page.
using NeedleSet = common::LiteralSet;

// The first closing "head" tag, else the first closing "body" tag.
[[nodiscard]] std::optional<std::size_t> head_or_body_close(std::string_view body);

// Just after the ">" of the first "<" + `name` (four letters, case-insensitive)
// followed by TAB, LF, CR, space or ">".
[[nodiscard]] std::optional<std::size_t> after_open_tag(std::string_view body, std::string_view name);

// After a leading doctype (blanks before it allowed), else 0.
[[nodiscard]] std::size_t after_doctype(std::string_view body);

// The first occurrence of `needle`.
[[nodiscard]] std::optional<std::size_t> find(std::string_view body, std::string_view needle);

// `text` at `pos` starts with `other`, ASCII letters compared without regard to case.
[[nodiscard]] bool equals_ascii_nocase_at(std::string_view text, std::size_t pos, std::string_view other);

// Every byte of `text` is below 0x80.
[[nodiscard]] inline bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

[[nodiscard]] inline bool is_tag_gap(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The tag scans try blocks of places at a time on a tag's "<" and one letter
// of its name: a page holds a "<" every few bytes, and a search per "<" paid
// its setup at each of them, so only the rare place with both is compared
// whole.
#if defined(__SSE2__)
// The "<" of the sixteen places from `at` with `letter` (lower case) in
// either case three bytes on, as bits; nineteen bytes are read.
[[nodiscard]] inline unsigned tag_candidate_bits_sse2(const char* at, char letter)
{
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i thirds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(starts, _mm_set1_epi8('<')),
        _mm_cmpeq_epi8(_mm_or_si128(thirds, _mm_set1_epi8(0x20)), _mm_set1_epi8(letter)))));
}
#endif

#if defined(__x86_64__)
// The same for thirty-two places (thirty-five bytes read), where the
// processor has AVX2.
[[nodiscard]] __attribute__((target("avx2"))) inline unsigned tag_candidate_bits_avx2(const char* at, char letter)
{
    const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i thirds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(starts, _mm256_set1_epi8('<')),
        _mm256_cmpeq_epi8(_mm256_or_si256(thirds, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(letter)))));
}
#endif

} // namespace rozuz_ovezoz::proxy::scan
