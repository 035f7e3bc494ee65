#pragma once

// The second-password page the game may show after the login form. Pure.

#include <optional>
#include <string>
#include <string_view>

namespace ruzad_ived::login::flash
{

// The first argument of the page's first "FlashPass(" call when it is ASCII
// digits only (blanks around it allowed); the number the login sends back
// with the flash password.
[[nodiscard]] std::optional<std::string> parse_flash_pass(std::string_view bytes);

} // namespace ruzad_ived::login::flash
