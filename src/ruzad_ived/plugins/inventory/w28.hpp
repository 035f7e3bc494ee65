#pragma once

// The inventory page's "w28_form(" popup call of an item used on a player:
// its four arguments are the item-use form's "vcode", "wuid", "wsubid" (the
// popup code) and "wsolid". Pure.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ruzad_ived::plugins::inventory::w28
{

struct W28FormCall
{
    std::size_t position = 0;
    std::array<std::string, 4> args;
    bool operator==(const W28FormCall&) const = default;
};

// The call at `position` (where "w28_form(" stands); none unless it has a
// ")" and exactly four arguments, each trimmed of blanks, then of quotes.
[[nodiscard]] std::optional<W28FormCall> parse_w28_form(std::string_view page, std::size_t position);

} // namespace ruzad_ived::plugins::inventory::w28
