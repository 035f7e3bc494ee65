#pragma once

// The reader of the character's "hunt" settings section, and of the worn
// items of a slot text.
//
// Thread: any; pure.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::hunt
{

struct HuntSettings
{
    std::vector<std::string> knives{"Малый Разделочный Нож"}; // in order of preference
    bool auto_hunt = false;
    bool auto_equip_knife = false;
    bool show_results_in_chat = true;
    bool stop_on_overweight = false;

    bool operator==(const HuntSettings&) const = default;
};

// Never fails: a section that is absent or no object gives every default; a
// switch that is not a JSON boolean keeps its default; "knives" as an array
// gives its texts (an empty array an empty list), anything else the default list.
[[nodiscard]] HuntSettings read_hunt_settings(const nlohmann::json* section);

// The worn item names of a slot text, in text order: records split at '@',
// each "picture:name:rest"; a record with fewer than two ':' or an empty
// third field is skipped, the name trimmed.
[[nodiscard]] std::vector<std::string> parse_worn_items(std::string_view slots);

} // namespace ruzad_ived::plugins::hunt
