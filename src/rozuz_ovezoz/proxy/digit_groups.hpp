#pragma once

// Digit grouping of the character's money and statistics on inventory and
// character pages: 1234567 after its label's "&nbsp;" becomes
// 1&nbsp;234&nbsp;567. It changes the page text itself, on raw windows-1251
// bytes. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::proxy::digit_groups
{

using DigitRun = std::pair<std::size_t, std::size_t>; // [start, end) of digits

// The run to group behind the label at `label_index` of the label list, or none
// (also past the last label).
[[nodiscard]] std::optional<DigitRun> next_digit_run(std::size_t label_index, std::string_view body);

[[nodiscard]] std::size_t label_count();

// Groups every label's run; with `enabled` false, or on a page that still
// starts a slot machine, the body is unchanged.
[[nodiscard]] std::string apply_digit_groups(std::string body, bool enabled);

// client "groupDigits" of the global settings: only the boolean false turns it off.
[[nodiscard]] bool digit_groups_enabled(settings::GlobalSettings& global);

} // namespace rozuz_ovezoz::proxy::digit_groups
