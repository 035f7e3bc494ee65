/*
 * Finds an action by its exact name, copying the view into a string to search the map by its key
 * type.
 */
#include "ruzad_ived/page/lookups.hpp"

namespace ruzad_ived::page
{

std::optional<std::string> object_action(const ActionMap& actions, std::string_view name)
{
    const auto found = actions.find(std::string(name));
    if (found == actions.end())
    {
        return std::nullopt;
    }
    return found->second;
}

} // namespace ruzad_ived::page
