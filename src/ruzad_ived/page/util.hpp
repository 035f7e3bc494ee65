#pragma once

// Small pure helpers that many feature rules and executors share: the game's
// form encoding, unsigned ids from JSON, "@"-separated fields and journal trims.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruzad_ived::page::util
{

// One form or query value in the game's percent-encoded windows-1251 form:
// [0-9A-Za-z-._] kept, a blank written as `space` (as "%20" when none), every
// other byte as "%XX" in upper case. Characters windows-1251 lacks go as
// their "&#N;" reference, escaped like the rest. Never fails.
[[nodiscard]] std::string url_encode_cp1251(std::string_view value, std::optional<char32_t> space);

// A usable unsigned id: a non-negative JSON integer, or a text that, trimmed
// of white space, is an optional '+' and decimal digits fitting 64 bits.
[[nodiscard]] std::optional<std::uint64_t> json_is_unsigned_int(const nlohmann::json& value);

// Field `index` (from 0) of the text split at "@"; "—" when there are fewer.
[[nodiscard]] std::string field_or_dash(std::string_view text, std::size_t index);

// The last `n` non-blank lines, each ending in "\n", when the text has more
// than `n` of them; none when nothing is to be cut (and for n = 0).
[[nodiscard]] std::optional<std::string> keep_last_lines(std::string_view text, std::size_t n);

// `sum + value`, held at the largest value instead of wrapping.
inline void add_saturating(std::uint64_t& sum, std::uint64_t value) noexcept
{
    if (__builtin_add_overflow(sum, value, &sum))
    {
        sum = UINT64_MAX;
    }
}

} // namespace ruzad_ived::page::util
