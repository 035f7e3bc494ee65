#pragma once

// Whether a page asks for the game's captcha. Part of the page module; pure.

#include <cstdint>
#include <set>
#include <string_view>

#include "ruzad_ived/page/page.hpp"

namespace ruzad_ived::page
{

// What the game demands of the player before play goes on.
enum class Modifier : std::uint8_t
{
    Captcha,
};

using Modifiers = std::set<Modifier>;

// Chat frames and unknown pages are never searched. A battle page asks
// through its "fexp" global; every searched page through the captcha
// markers of its raw bytes.
[[nodiscard]] Modifiers parse_captcha(std::string_view bytes, const PageKind& kind);

} // namespace ruzad_ived::page
