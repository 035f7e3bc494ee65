#pragma once

// Amounts as the game writes them in its texts, read into thousandths (1 NV
// or one unit is 1000). Pure.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruzad_ived::plugins::trade::parser
{

// Trimmed; ',' reads as '.'; the leading run of digits and '.' is the
// amount, with at most three decimals. Overflow gives none.
[[nodiscard]] std::optional<std::uint64_t> parse_milli_amount(std::string_view text);

} // namespace ruzad_ived::plugins::trade::parser
