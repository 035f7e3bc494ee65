#pragma once

// The character's consumable sets: named groups of catalog consumables used as
// one action, stored in the section "consumable_sets" under "sets".
//
// Thread: any; pure.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::consumable_sets::settings::consumable_sets
{

struct ConsumableSetItem
{
    std::string item;       // a consumables catalog id, not a display name
    std::uint8_t count = 1; // 1..99 once read

    bool operator==(const ConsumableSetItem&) const = default;
};

struct ConsumableSet
{
    std::string id; // what hotkeys and sequence steps refer to
    std::string name;
    std::vector<ConsumableSetItem> items;
    bool confirm = false;

    bool operator==(const ConsumableSet&) const = default;
};

// One item as a record (an object, or the array [item, count]); the count is
// taken as written, 0..255, not brought into range.
[[nodiscard]] std::expected<ConsumableSetItem, std::string> read_set_item(const nlohmann::json& value);

// Never fails and never logs: a set that does not read is skipped whole; items
// that name no catalog row are dropped; counts are brought into 1..99.
[[nodiscard]] std::vector<ConsumableSet> parse_consumable_sets(const nlohmann::json* section);

} // namespace ruzad_ived::plugins::consumable_sets::settings::consumable_sets
