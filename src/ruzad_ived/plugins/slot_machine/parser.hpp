#pragma once

// Reading the game's slot machine page. Pure; any thread.

#include <optional>
#include <string_view>

#include "ruzad_ived/plugins/slot_machine/types.hpp"

namespace ruzad_ived::plugins::slot_machine::parser
{

// The arguments of the page's first "new Roulette(" call (at least four: the
// second is the jackpot, the third and fourth are the free-spin and enabled
// flags, true only for the word true) and the first two elements of its
// "actions" array, which must be strings. None when any of it is missing.
// `body` is the raw windows-1251 page; one of 12 bytes or fewer is not decoded.
[[nodiscard]] std::optional<types::SlotMachinePage> parse_slot_machine_page(std::string_view body);

} // namespace ruzad_ived::plugins::slot_machine::parser
