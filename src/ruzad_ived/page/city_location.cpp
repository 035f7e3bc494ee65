/*
 * Scans a text for "cities/" paths and returns the town and location of the first one that fits,
 * passing over the rest.
 */
#include "ruzad_ived/page/city_location.hpp"

#include "ruzad_ived/page/city.hpp"

namespace ruzad_ived::page::city_location
{

using namespace ruzad_ived::page::city;

std::optional<std::pair<std::string, std::string>> find_city_location(std::string_view text)
{
    constexpr std::string_view MARK = "cities/";
    for (auto at = text.find(MARK); at != std::string_view::npos; at = text.find(MARK, at + MARK.size()))
    {
        const std::string_view rest = text.substr(at + MARK.size());
        const auto slash = rest.find('/');
        // An unclosed or empty town name rules out this mark alone.
        if (slash == std::string_view::npos || slash == 0)
        {
            continue;
        }
        const std::string town(rest.substr(0, slash));
        const std::string_view after = rest.substr(slash + 1);
        auto loc = prefixed_digits(after, "loc");
        if (!loc)
        {
            // The second form must repeat the town's own name, so "cities/abc/xyz_4.gif" does not
            // fit.
            loc = prefixed_digits(after, town + "_");
        }
        if (loc)
        {
            return std::pair{town, std::move(*loc)};
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::page::city_location
