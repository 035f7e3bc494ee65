#pragma once

// Rules of the gathering features.

#include <string>
#include <string_view>

namespace ruzad_ived::plugins::gathering
{

// A game reply made readable: tags removed, "<br>" (any case, with or without
// a slash) as a line break; entities and white space left as they are.
[[nodiscard]] std::string strip_html_tags(std::string_view fragment);

} // namespace ruzad_ived::plugins::gathering
