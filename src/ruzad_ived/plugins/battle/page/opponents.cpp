/*
 * Words the opponent line of a notice, turns a finished fight's list into fighter rows, and tests
 * a text for an attack. The functions do not call each other and keep no state.
 */
#include "ruzad_ived/plugins/battle/page/opponents.hpp"

#include <fmt/format.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::battle::page::opponents
{

namespace
{

// A non-negative JSON integer; 1.0 or "1" are not.
std::optional<std::uint64_t> json_integer(const nlohmann::json& value)
{
    // Texts are turned away before the shared reader sees them, so "1" cannot pass as the head or
    // the tag of a row.
    return value.is_string() ? std::nullopt : ruzad_ived::page::util::json_is_unsigned_int(value);
}

} // namespace

std::string describe_opponents(const OpponentSummary& summary)
{
    std::string out = "Противник: " + summary.name;
    if (summary.level != 0)
    {
        out += fmt::format(" (ур. {})", summary.level);
    }
    if (summary.more != 0)
    {
        out += fmt::format(" и ещё {}", summary.more);
    }
    return out;
}

std::vector<FightListRow> fight_list_rows(std::span<const nlohmann::json> list)
{
    std::vector<FightListRow> out;
    for (const nlohmann::json& entry : list)
    {
        if (!entry.is_array() || entry.size() < 3)
        {
            continue;
        }
        const auto head = json_integer(entry[0]);
        const auto tag = json_integer(entry[1]);
        // Comparing the optional head with 1U is also unequal when it is empty, so an unreadable
        // head drops the row.
        if (head != 1U || !tag || *tag > 255 || !entry[2].is_string())
        {
            continue;
        }
        FightListRow row;
        row.tag = static_cast<std::uint8_t>(*tag);
        row.name = entry[2].get<std::string>();
        if (entry.size() >= 4)
        {
            // The level skips the text check made for head and tag. One that is missing or
            // unreadable leaves the field empty and keeps the row.
            if (const auto level = ruzad_ived::page::util::json_is_unsigned_int(entry[3]); level && *level < 65536)
            {
                row.level = static_cast<std::uint16_t>(*level);
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

bool mentions_attack(std::string_view text)
{
    return ruzad_ived::page::names::lower_case(text).find("нападение") != std::string::npos;
}

} // namespace ruzad_ived::plugins::battle::page::opponents
