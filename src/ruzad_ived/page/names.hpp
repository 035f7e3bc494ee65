#pragma once

// Game names (nicks, items, abilities, buildings, fish) are compared only
// through these functions.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ruzad_ived::page::names
{

// Full Unicode lower case (the default mapping), nothing else changed.
[[nodiscard]] std::string lower_case(std::string_view text);

// Lower case (full Unicode mapping), "ё" written as "е", white space runs
// collapsed to one blank and both ends trimmed.
[[nodiscard]] std::string normalize_name(std::string_view name);

// Equal normal forms, or equal once a trailing stack count " (+digits)" is
// dropped from either. Two empty names never match.
[[nodiscard]] bool names_match(std::string_view a, std::string_view b);

// True when some name of `first` and some name of `second` match by
// names_match; false when either list is empty.
[[nodiscard]] bool any_name_matches(std::span<const std::string> first, std::span<const std::string> second);

// The string elements of the array member `key` of a settings object, in
// order (other elements skipped); absent when there is no object, no such
// member or the member is not an array.
[[nodiscard]] std::optional<std::vector<std::string>> lookup_by_name(
    const nlohmann::json* object,
    std::string_view key);

} // namespace ruzad_ived::page::names
