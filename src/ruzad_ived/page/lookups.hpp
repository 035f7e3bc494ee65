#pragma once

// A building object's named actions, looked up by their exact name. Part of
// the page module; pure.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ruzad_ived::page
{

// The action map a building object record carries.
using ActionMap = std::unordered_map<std::string, std::string>;

// The value under exactly that name; an empty value is returned as it is.
[[nodiscard]] std::optional<std::string> object_action(const ActionMap& actions, std::string_view name);

} // namespace ruzad_ived::page
