#pragma once

// The tool lists of the "gathering" section: "axes" for wood cutting and
// "knives" (sickles) for herb gathering, as item names.
//
// Thread: any; pure.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::gathering::settings::gathering_tools
{

// The one tool that never passes, under any spelling names_match accepts.
inline constexpr std::string_view BARRED_TOOL = "Серп Чародея Алхимика";

// The text elements of the member's array in order, without the barred tool;
// empty when there is no section, no such member or no array.
[[nodiscard]] std::vector<std::string> read_gathering_tool_list(const nlohmann::json* section, std::string_view key);

} // namespace ruzad_ived::plugins::gathering::settings::gathering_tools
