#pragma once

// The text basics every page reader starts from: decoding page bytes, Unicode
// white space, HTML spaces and entities, query strings, and the readers'
// error type. Text is UTF-8; positions are byte offsets. All pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ruzad_ived/page/page.hpp"

namespace ruzad_ived::page::text
{

// Unicode character properties (ICU).
[[nodiscard]] bool is_white_space(char32_t c) noexcept;
[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
// General category Nd, Nl or No.
[[nodiscard]] bool is_numeric(char32_t c) noexcept;

// Trimming and splitting at Unicode White_Space (U+00A0 included).
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_start(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_end(std::string_view text) noexcept;
// Empty or all white space.
[[nodiscard]] bool is_blank(std::string_view text) noexcept;
// The non-empty pieces between white space runs, as views into `text`.
[[nodiscard]] std::vector<std::string_view> split_white_space(std::string_view text);

// The pieces between every `separator`, empty ones kept (an empty text is
// one empty piece); views into `text`.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);
// The same at every occurrence of a non-empty `separator` text.
// After `limit` pieces the rest of the text is not looked at.
[[nodiscard]] std::vector<std::string_view> split(
    std::string_view text,
    std::string_view separator,
    std::size_t limit = SIZE_MAX);

// `text.find(needle, from)`, by memmem: a page's common first bytes do not
// stop it as they stop the string search.
[[nodiscard]] std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0) noexcept;

// One or more ASCII digits whose value is at most `max`; none otherwise
// (no sign, no blanks). Always inline: the readers call it for every small
// number of a page, and a call returns the optional through memory (a
// one-byte store read back in a wide load, which waits for the store).
[[nodiscard]] [[gnu::always_inline]] inline std::optional<std::uint64_t> parse_decimal(
    std::string_view digits,
    std::uint64_t max) noexcept
{
    if (digits.empty())
    {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        // No division per digit: the product and sum are checked as made.
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, digit, &n) || n > max)
        {
            return std::nullopt;
        }
    }
    return n;
}

// Page or reply bytes to text: windows-1251 unless a leading byte-order mark
// selects UTF-8 or UTF-16. Never fails.
[[nodiscard]] std::string decode_cp1251(std::string_view bytes);

// Runs of white space and "&nbsp;" become one blank (none right after '<'
// or right before '>'); "&amp;" becomes '&'. Not trimmed.
[[nodiscard]] std::string squash_html_spaces(std::string_view html);

// "&nbsp;" (as a plain blank), "&lt;", "&gt;", "&quot;", "&amp;" and numeric
// references to a Unicode scalar value, each as its number says (no code
// page between: 128-159 are the C1 controls); anything else is kept. A
// decoded "&#0;" is a NUL in the text.
[[nodiscard]] std::string decode_html_entities(std::string_view text);

// Tags dropped (each '<' leaves a blank), white space collapsed, trimmed.
[[nodiscard]] std::string html_to_text(std::string_view html);

// Raw keys and values of a URL's query (no percent-decoding); the last of a
// repeated key wins.
using QueryMap = std::unordered_map<std::string, std::string>;

// The query is the part after the first '?' (the whole URL without one),
// split at '&'; each piece splits at its first '=' and pieces without one
// are passed over. Calls `visit(key, value)` in order until it returns false.
template <class Visit>
void for_each_query_pair(std::string_view url, Visit&& visit)
{
    const auto mark = url.find('?');
    std::string_view query = mark == std::string_view::npos ? url : url.substr(mark + 1);
    while (true)
    {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && !visit(piece.substr(0, eq), piece.substr(eq + 1)))
        {
            return;
        }
        if (amp == std::string_view::npos)
        {
            return;
        }
        query.remove_prefix(amp + 1);
    }
}

[[nodiscard]] QueryMap parse_query(std::string_view url);

// The value of the first query piece with that key, as a view into `url`.
[[nodiscard]] std::optional<std::string_view> query_param(std::string_view url, std::string_view key);

// %XX escapes (either case) to bytes, '+' to a blank, then windows-1251.
[[nodiscard]] std::string percent_decode_text(std::string_view value);

// The run of URL characters (ASCII letters, digits and % & + - . / = ? _)
// starting at the last "main.php" wholly before `pos`, or at `pos` itself
// when there is none. May be empty.
[[nodiscard]] std::string extract_main_php_link(std::string_view text, std::size_t pos);

// Whether the URL's query holds exactly "get_id=6" (a workshop request).
[[nodiscard]] bool query_has_get_id_6(std::string_view url);

// A GET (any case) of a path ending in an image, style, script or font suffix.
[[nodiscard]] bool is_cacheable_static_get(std::string_view method, std::string_view path);

// The error of the page and reply readers.
class PageParseError
{
public:
    // A fixed marker or global name that the page lacks.
    struct MissingMarker
    {
        std::string marker;
        friend bool operator==(const MissingMarker&, const MissingMarker&) = default;
    };

    struct MalformedJson
    {
        std::string message;
        friend bool operator==(const MalformedJson&, const MalformedJson&) = default;
    };

    // A fixed text naming what is wrong.
    struct UnexpectedShape
    {
        std::string what;
        friend bool operator==(const UnexpectedShape&, const UnexpectedShape&) = default;
    };

    struct PageFailed
    {
        PageKind kind;
        std::string text;
        friend bool operator==(const PageFailed&, const PageFailed&) = default;
    };

    using Detail = std::variant<MissingMarker, MalformedJson, UnexpectedShape, PageFailed>;

    PageParseError(Detail detail)
        : detail_(std::move(detail))
    {}

    [[nodiscard]] static PageParseError missing_marker(std::string marker)
    {
        return PageParseError(MissingMarker{std::move(marker)});
    }

    [[nodiscard]] static PageParseError malformed_json(std::string message)
    {
        return PageParseError(MalformedJson{std::move(message)});
    }

    [[nodiscard]] static PageParseError unexpected_shape(std::string what)
    {
        return PageParseError(UnexpectedShape{std::move(what)});
    }

    [[nodiscard]] static PageParseError page_failed(PageKind kind, std::string text)
    {
        return PageParseError(PageFailed{kind, std::move(text)});
    }

    [[nodiscard]] const Detail& detail() const noexcept
    {
        return detail_;
    }

    // The form callers log: "required marker `vcode` is absent",
    // "malformed JSON: ...", "unexpected shape: ...",
    // "Map page parse failed: ...".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const PageParseError&, const PageParseError&) = default;

private:
    Detail detail_;
};

} // namespace ruzad_ived::page::text
