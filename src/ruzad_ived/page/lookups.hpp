#pragma once

// Small lookups around the page readers: a building object's named
// actions, a GET link from form fields, and the spent-tool counter. Part of
// the page module; all pure.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ruzad_ived::page
{

// The action map a building object record carries.
using ActionMap = std::unordered_map<std::string, std::string>;

// Tool key -> times a new tool was seen.
using SpentCounters = std::map<std::string, std::uint64_t, std::less<>>;

// The value under exactly that name; an empty value is returned as it is.
[[nodiscard]] std::optional<std::string> object_action(const ActionMap& actions, std::string_view name);

// "main.php?" and the pairs as name=value joined with '&', each name and
// value in the game's form encoding (windows-1251, blank as '+').
[[nodiscard]] std::string form_get_url(std::span<const std::pair<std::string, std::string>> fields);

// Counts the tool under `key` when `value` differs from the last one seen
// (the first value ever seen counts too) and remembers it. True when
// counted.
bool remember_new_name(
    SpentCounters& counters,
    std::optional<std::string>& last_seen,
    std::string_view key,
    std::string_view value);

} // namespace ruzad_ived::page
