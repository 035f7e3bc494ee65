/*
 * Both functions work on the raw text of a path, with no percent-decoding and no case folding, so
 * another spelling of a prefix does not match.
 */
#include "rozuz_ovezoz/proxy/local_paths.hpp"

namespace rozuz_ovezoz::proxy::local_paths
{

std::string strip_replay_prefix(std::string_view path)
{
    constexpr std::string_view prefix = "/__replay/";
    if (path.size() > prefix.size() && path.starts_with(prefix))
    {
        return "/" + std::string(path.substr(prefix.size()));
    }
    return std::string(path);
}

int parse_ch_list_beacon(std::string_view path)
{
    constexpr std::string_view beacon = "/__kd/ch_list";
    if (!path.starts_with(beacon))
    {
        return NOT_BEACON;
    }
    std::string_view rest = path.substr(beacon.size());
    if (rest.empty())
    {
        return BEACON;
    }
    // What follows the name must be a query, so "/__kd/ch_listing" is not taken for the beacon.
    if (rest.front() != '?')
    {
        return NOT_BEACON;
    }
    rest.remove_prefix(1);
    while (true)
    {
        // The last parameter has no "&" after it; `substr` with `npos` then takes all the rest.
        // "a=2&l=1" matches on the second pass, while "l=10" never does.
        const std::size_t amp = rest.find('&');
        if (rest.substr(0, amp) == "l=1")
        {
            return BEACON_LOADING;
        }
        if (amp == std::string_view::npos)
        {
            return BEACON;
        }
        rest.remove_prefix(amp + 1);
    }
}

} // namespace rozuz_ovezoz::proxy::local_paths
