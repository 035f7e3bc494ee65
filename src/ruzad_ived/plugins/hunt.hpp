#pragma once

// The reader of the character's "hunt" settings section.
//
// Thread: any; pure.

#include <string>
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

} // namespace ruzad_ived::plugins::hunt
