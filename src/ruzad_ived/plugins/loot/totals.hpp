#pragma once

// The loot findings journal's lines read back, and the running totals the
// journal keeps of them ("loot:totals"). Pure.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/loot/parser.hpp"

namespace ruzad_ived::plugins::loot::totals
{

using parser::LootEntry;

inline constexpr std::string_view NO_SHAPE_TEXT = "data did not match any variant of untagged enum LootEntry";

// One journal line: the first of the shapes finding, fight experience and
// quest experience that fits. A line that is no JSON fails with the reader's
// message (anything but white space after the value, a repeated key); one
// that is no object or fits no shape with `NO_SHAPE_TEXT`.
[[nodiscard]] std::expected<LootEntry, std::string> parse_loot_entry(std::string_view line);

struct ItemTally
{
    std::uint64_t count = 0;
    std::uint64_t weight_g = 0;

    bool operator==(const ItemTally&) const = default;
};

struct LootTotals
{
    std::optional<std::uint64_t> started_ts_ms;
    std::uint64_t exp = 0;
    std::uint64_t exp_earned = 0;
    std::uint64_t quest_exp = 0;
    std::uint64_t nv = 0;
    std::uint64_t dollars = 0;
    std::uint64_t count = 0;
    // Items and resources by name, in byte order.
    std::map<std::string, ItemTally, std::less<>> items;

    bool operator==(const LootTotals&) const = default;
};

// Sums saturate.
void fold_loot_entry(LootTotals& totals, const LootEntry& entry);

// The "loot:totals" payload, keys in their order, "started_ts_ms" left out
// while there is no entry.
[[nodiscard]] nlohmann::ordered_json loot_totals_to_json(const LootTotals& totals);

} // namespace ruzad_ived::plugins::loot::totals
