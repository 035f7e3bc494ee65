#pragma once

// Small readers that the page readers share for the JSON values of page
// globals and the numbers of plain-text replies.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::json_fields
{

// The global's literal (`find_js_global`) read with `parse_js_value`;
// absent when the page lacks it or it does not parse.
[[nodiscard]] std::optional<nlohmann::json> find_js_value(
    std::string_view page,
    std::string_view name,
    char open,
    char close);

// Element `index` of an array; null when the value is no array or is
// shorter.
[[nodiscard]] const nlohmann::json* element(const nlohmann::json& value, std::size_t index) noexcept;

// A JSON integer that is not negative; a number written with a fraction or
// an exponent is no integer.
[[nodiscard]] std::optional<std::uint64_t> unsigned_integer(const nlohmann::json& value) noexcept;

// The same for an element that may be missing.
[[nodiscard]] std::optional<std::uint64_t> unsigned_integer(const nlohmann::json* value) noexcept;

// The string's text when the element is a string.
[[nodiscard]] std::optional<std::string_view> string_view_of(const nlohmann::json* value) noexcept;

// A value too large for `T` becomes T's largest value, never its low bits.
template <class T>
[[nodiscard]] constexpr T saturate(std::uint64_t value) noexcept
{
    return static_cast<T>(std::min<std::uint64_t>(value, std::numeric_limits<T>::max()));
}

// A decimal floating-point number, the whole text: an optional sign,
// digits with an optional fraction and exponent, or the words inf,
// infinity and nan in any case.
[[nodiscard]] std::optional<double> parse_float(std::string_view text) noexcept;

// An optional '+' and one or more ASCII digits, at most `max`. Always inline
// for the reason `text::parse_decimal` is.
[[nodiscard]] [[gnu::always_inline]] inline std::optional<std::uint64_t> parse_plus_decimal(
    std::string_view text,
    std::uint64_t max) noexcept
{
    if (text.starts_with('+'))
    {
        text.remove_prefix(1);
    }
    return page::text::parse_decimal(text, max);
}

} // namespace ruzad_ived::page::json_fields
