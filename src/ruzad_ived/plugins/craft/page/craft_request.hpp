#pragma once

// The workshop's requests ("get_id=6"): the recipe choice (act=5 with recid
// and rtype) and the resource submission (act=3 with res_ID and use_ID
// pairs), and the game's written amounts. Part of the page module; pure.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ruzad_ived::plugins::craft::page::craft_request
{

// (resource id, amount in thousandths), by id ascending, each id once.
using ResourceList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

[[nodiscard]] std::optional<std::uint64_t> craft_request_recipe_id(std::string_view url);

// Only for a request that has a recipe id.
[[nodiscard]] std::optional<std::uint32_t> craft_request_rtype(std::string_view url);

// The ids named by the res_ID keys with the amounts of their use_ID keys
// (0 when missing or unreadable); "res_7" and "res_+7" name one resource.
[[nodiscard]] std::optional<ResourceList> craft_request_resources(std::string_view url);

// "1 234.5" (digit groups split by single blanks or no-break spaces, a
// point before the fraction) in thousandths; a ',' anywhere refuses.
[[nodiscard]] std::optional<std::uint32_t> parse_amount(std::string_view text);

} // namespace ruzad_ived::plugins::craft::page::craft_request
