#pragma once

// What the info and inventory pages tell of the own character's upkeep: the
// tiredness after "Усталость:" and the effect list of the page's
// `effects_view(...)` call. Pure; both read decoded page text.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace ruzad_ived::plugins::player_info
{

inline constexpr std::string_view TIREDNESS_LABEL = "Усталость:";

// The last run of digits between the label and the first "%" after it, held
// to 100; none without the marks, a digit run or for a value above 255.
[[nodiscard]] std::optional<std::uint8_t> read_tiredness(std::string_view page);

// The effects of the first `effects_view` call that names "EffePl"; a page
// without such a call but with the vitals bar and the tiredness label shows
// none. None when the page does not show the effects, or the list is not a
// strict JSON array.
[[nodiscard]] std::optional<std::vector<page::self_info::ActiveEffect>> read_page_effects(std::string_view page);

} // namespace ruzad_ived::plugins::player_info
