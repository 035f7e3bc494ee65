#include "ruzad_ived/page/lookups.hpp"

#include "ruzad_ived/page/util.hpp"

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

std::string form_get_url(std::span<const std::pair<std::string, std::string>> fields)
{
    std::string url = "main.php?";
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
        {
            url += '&';
        }
        // Encoded as a browser submits a GET form, so a value cannot add
        // pairs of its own.
        url += plugins::util::url_encode_cp1251(fields[i].first, U'+');
        url += '=';
        url += plugins::util::url_encode_cp1251(fields[i].second, U'+');
    }
    return url;
}

bool remember_new_name(
    SpentCounters& counters,
    std::optional<std::string>& last_seen,
    std::string_view key,
    std::string_view value)
{
    if (last_seen && *last_seen == value)
    {
        return false;
    }
    last_seen = std::string(value);
    auto counter = counters.find(key);
    if (counter == counters.end())
    {
        counter = counters.emplace(std::string(key), 0).first;
    }
    ++counter->second;
    return true;
}

} // namespace ruzad_ived::page
