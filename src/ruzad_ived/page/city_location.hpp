#pragma once

// Where in its town a city page stands, read from the page's "cities/" image
// paths. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ruzad_ived::page::city_location
{

// (city, loc) from the first "cities/<city>/" path whose next piece begins
// with "loc" and digits or with "<city>_" and digits ("cities/abc/abc_12.jpg"
// gives (abc, abc_12), "cities/abc/loc3x.gif" (abc, loc3)). Never fails.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> find_city_location(std::string_view text);

} // namespace ruzad_ived::page::city_location
