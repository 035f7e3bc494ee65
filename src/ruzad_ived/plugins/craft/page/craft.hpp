#pragma once

// The workshop page: the resource form of a recipe (the form with id
// "FRES", one "use_ID" amount input per resource) or the workshop's recipe
// list; and the request that starts a craft from the form. Part of the page
// module; pure but for one trace line.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::craft::page::craft
{

// In thousandths of a unit.
using ResAmount = std::uint32_t;

struct FresResource
{
    // Empty when the form shows none.
    std::string name;
    std::uint32_t id = 0;
    ResAmount amount = 0;

    friend bool operator==(const FresResource&, const FresResource&) = default;
};

struct FresForm
{
    std::string vcode;
    std::vector<FresResource> resources;
    std::uint32_t get_id = 0;
    std::uint32_t rtype = 0;
    // Of the craft that is cooking; 0 when none.
    std::uint32_t seconds_left = 0;

    friend bool operator==(const FresForm&, const FresForm&) = default;
};

// The form says "НЕТ В НАЛИЧИИ" and has no fields.
struct OutOfStock
{
    friend bool operator==(const OutOfStock&, const OutOfStock&) = default;
};

struct RecipeRow
{
    std::string name;
    std::vector<std::uint32_t> resource_ids;
    std::string link;
    std::uint64_t recid = 0;
    // 0 when the row gives no duration.
    std::uint32_t seconds = 0;

    friend bool operator==(const RecipeRow&, const RecipeRow&) = default;
};

struct Recipes
{
    std::vector<RecipeRow> rows;

    friend bool operator==(const Recipes&, const Recipes&) = default;
};

using CraftPage = std::variant<FresForm, OutOfStock, Recipes>;

// (resource id, amount in thousandths)
using ResourceLimit = std::pair<std::uint32_t, std::uint32_t>;

[[nodiscard]] std::expected<CraftPage, ruzad_ived::page::text::PageParseError> parse_craft_page(std::string_view bytes);

// The value of the first input named exactly `name` (name="<name>").
[[nodiscard]] std::optional<std::string> input_value(std::string_view text, std::string_view name);

// The words "1 час 5 мин 30 сек" in seconds, saturated.
[[nodiscard]] std::uint32_t duration_seconds(std::string_view words);

// An amount in thousandths as the game writes it: 1250 is "1.25", 3000 "3".
[[nodiscard]] std::string game_units(std::uint32_t thousandths);

// The GET path (relative to the game's main host) that starts the form's
// craft. Limited resources are put in as far as their limit allows; the
// others in whole units only. Amounts go in the game's units ("use_12=1.25"),
// as the workshop request readers take them back. The vcode goes in the
// game's form encoding.
[[nodiscard]] std::string build_craft_start_url(
    const FresForm& form,
    std::span<const std::uint32_t> limited,
    std::span<const ResourceLimit> limits);

} // namespace ruzad_ived::plugins::craft::page::craft
