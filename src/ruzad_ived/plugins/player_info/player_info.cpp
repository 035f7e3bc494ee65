/*
 * Reads the tiredness percentage and the effect list from decoded page text. Both readers keep no
 * state and return none when the page lacks their marks, so a caller can tell "not shown" from a
 * real 0 or an empty list. The effect reader also uses the tiredness label as a sign that the page
 * is of the right kind.
 */
#include "ruzad_ived/plugins/player_info/player_info.hpp"

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/player_info/effects.hpp"

namespace ruzad_ived::plugins::player_info
{

namespace
{

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::uint8_t> read_tiredness(std::string_view page)
{
    const auto label = page.find(TIREDNESS_LABEL);
    if (label == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::size_t start = label + TIREDNESS_LABEL.size();
    const auto percent = page.find('%', start);
    if (percent == std::string_view::npos || percent == start)
    {
        return std::nullopt;
    }
    const std::string_view between = page.substr(start, percent - start);
    std::size_t end = between.size();
    // Walks back from the "%" over markup and spaces: "<b>45</b>%" gives 45.
    while (end > 0 && !is_digit(between[end - 1]))
    {
        --end;
    }
    if (end == 0)
    {
        return std::nullopt;
    }
    std::size_t begin = end;
    unsigned value = 0;
    while (begin > 0 && is_digit(between[begin - 1]))
    {
        --begin;
    }
    for (std::size_t i = begin; i < end; ++i)
    {
        value = value * 10U + static_cast<unsigned>(between[i] - '0');
        // Tested at each digit, so the value stays below 2560 and a long digit run cannot
        // overflow.
        if (value > 255U)
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint8_t>(value > 100U ? 100U : value);
}

std::optional<std::vector<page::self_info::ActiveEffect>> read_page_effects(std::string_view page)
{
    if (const auto list = ruzad_ived::page::jsglobals::find_js_call_args(page, "effects_view", "EffePl"))
    {
        auto parsed = ruzad_ived::page::jsglobals::parse_strict_json(*list);
        // Once the call is found its list decides: one that does not parse gives none and does not
        // fall through to the empty result below.
        if (!parsed || !parsed->is_array())
        {
            return std::nullopt;
        }
        return effects::read_effect_entries(*parsed);
    }
    if (ruzad_ived::page::vitals::parse_ins_hp(page) && page.find(TIREDNESS_LABEL) != std::string_view::npos)
    {
        return std::vector<page::self_info::ActiveEffect>{};
    }
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::player_info
