/*
 * Reads a list of item names from a settings section, then drops each one that matches the barred
 * tool; a lookup without a result counts as an empty list.
 */
#include "ruzad_ived/plugins/gathering/settings/gathering_tools.hpp"

#include "ruzad_ived/page/names.hpp"

namespace ruzad_ived::plugins::gathering::settings::gathering_tools
{

std::vector<std::string> read_gathering_tool_list(const nlohmann::json* section, std::string_view key)
{
    auto names = page::names::lookup_by_name(section, key).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return page::names::names_match(name, BARRED_TOOL); });
    return names;
}

} // namespace ruzad_ived::plugins::gathering::settings::gathering_tools
