/*
 * Reads workshop requests back out of their URLs and turns the game's written amounts into
 * thousandths. The URL readers first test for the workshop's get_id and then for their own act
 * value, answering nullopt when either differs. Numeric fields go through one decimal parser with
 * an upper limit, and a number it refuses is treated like a missing one. Amounts take a longer
 * path: the digit groups are joined, the characters checked, and the trade parser does the final
 * conversion.
 */
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/trade/parser.hpp"

namespace ruzad_ived::plugins::craft::page::craft_request
{

namespace
{

constexpr std::string_view NBSP = "\u00A0";

// An absent key gives nullopt while a key with an empty value gives an empty view, so callers can
// tell the two apart.
std::optional<std::string_view> query_value(const ruzad_ived::page::text::QueryMap& query, std::string_view key)
{
    const auto found = query.find(std::string(key));
    return found == query.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

std::optional<std::uint32_t> u32_of(std::string_view text)
{
    // The narrowing cast below relies on this limit to keep the value within 32 bits.
    const auto value =
        ruzad_ived::page::json_fields::parse_plus_decimal(text, std::numeric_limits<std::uint32_t>::max());
    return value ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

// The whole part's digit groups joined, or none for any other grouping.
// Groups are split at a blank or a no-break space, whichever comes first.
std::optional<std::string> join_groups(std::string_view whole)
{
    std::string joined;
    std::size_t groups = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (true)
    {
        // Stays 0 when the scan reaches the end of the text, which marks the last group; otherwise
        // it is the byte length of the separator to skip.
        std::size_t width = 0;
        while (i < whole.size())
        {
            if (whole[i] == ' ')
            {
                width = 1;
                break;
            }
            if (whole.substr(i).starts_with(NBSP))
            {
                width = NBSP.size();
                break;
            }
            ++i;
        }
        const std::string_view group = whole.substr(start, i - start);
        // The first group has one to three bytes and each later one exactly three. "1 234" joins
        // to "1234", while "12 34", an ungrouped "1234" and two blanks in a row (an empty group)
        // are refused. Whether the bytes are digits is checked later, in parse_amount.
        const bool fits = groups == 0 ? !group.empty() && group.size() <= 3 : group.size() == 3;
        if (!fits)
        {
            return std::nullopt;
        }
        joined += group;
        ++groups;
        if (width == 0)
        {
            return joined;
        }
        i += width;
        start = i;
    }
}

} // namespace

std::optional<std::uint64_t> craft_request_recipe_id(std::string_view url)
{
    if (!ruzad_ived::page::text::query_has_get_id_6(url))
    {
        return std::nullopt;
    }
    const auto query = ruzad_ived::page::text::parse_query(url);
    if (query_value(query, "act") != "5")
    {
        return std::nullopt;
    }
    const auto recid = query_value(query, "recid");
    return recid ? ruzad_ived::page::json_fields::parse_plus_decimal(*recid, std::numeric_limits<std::uint64_t>::max())
                 : std::nullopt;
}

std::optional<std::uint32_t> craft_request_rtype(std::string_view url)
{
    if (!craft_request_recipe_id(url))
    {
        return std::nullopt;
    }
    // The value is a view into the map: the map must outlive it.
    const auto query = ruzad_ived::page::text::parse_query(url);
    const auto rtype = query_value(query, "rtype");
    return rtype ? u32_of(*rtype) : std::nullopt;
}

std::optional<ResourceList> craft_request_resources(std::string_view url)
{
    if (!ruzad_ived::page::text::query_has_get_id_6(url))
    {
        return std::nullopt;
    }
    const auto query = ruzad_ived::page::text::parse_query(url);
    if (query_value(query, "act") != "3")
    {
        return std::nullopt;
    }
    ResourceList resources;
    for (const auto& [key, value] : query)
    {
        if (!key.starts_with("res_"))
        {
            continue;
        }
        const auto id = u32_of(std::string_view(key).substr(4));
        // Duplicates are judged by the parsed number, since two different keys can spell one id.
        if (!id || std::ranges::find(resources, *id, &ResourceList::value_type::first) != resources.end())
        {
            continue;
        }
        // The amount key is rebuilt from the number, so "res_+7" is paired with "use_7".
        const auto amount = query_value(query, "use_" + std::to_string(*id));
        resources.emplace_back(*id, amount ? parse_amount(*amount).value_or(0) : 0);
    }
    // The ids are distinct, so comparing the pairs is settled by the id alone.
    std::ranges::sort(resources);
    return resources;
}

// For "1 234.5" the whole part is "1 234" and the fraction "5"; they are rejoined as "1234.5",
// which comes out as 1234500.
std::optional<std::uint32_t> parse_amount(std::string_view amount)
{
    if (amount.find(',') != std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view trimmed = ruzad_ived::page::text::trim(amount);
    const auto point = trimmed.find('.');
    // Without a point, `point` is npos and this takes the whole trimmed text.
    const std::string_view whole = trimmed.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : trimmed.substr(point + 1);
    // Only the whole part may be grouped, so a separator after the point refuses the amount.
    if (fraction.find(' ') != std::string_view::npos || fraction.find(NBSP) != std::string_view::npos)
    {
        return std::nullopt;
    }
    auto joined = join_groups(whole);
    if (!joined)
    {
        return std::nullopt;
    }
    if (point != std::string_view::npos)
    {
        *joined += '.';
        *joined += fraction;
    }
    if (!std::ranges::all_of(*joined, [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    {
        return std::nullopt;
    }
    const auto milli = plugins::trade::parser::parse_milli_amount(*joined);
    // The largest amount that fits is 4294967.295; a greater one is refused, not wrapped by the
    // cast.
    if (!milli || *milli > std::numeric_limits<std::uint32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*milli);
}

} // namespace ruzad_ived::plugins::craft::page::craft_request
