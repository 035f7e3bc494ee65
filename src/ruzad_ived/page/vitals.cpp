#include "ruzad_ived/page/vitals.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::vitals
{

namespace
{

std::uint32_t vitals_number(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    return static_cast<std::uint32_t>(std::clamp(std::floor(value), 0.0, 4294967295.0));
}

std::optional<PageVitals> vitals_of(const std::vector<double>& numbers)
{
    if (numbers.size() < 4)
    {
        return std::nullopt;
    }
    const auto at = [&](std::size_t i) {
        return i < numbers.size() ? vitals_number(numbers[i]) : 0;
    };
    return PageVitals{
        .hp = at(0),
        .hp_max = at(1),
        .mp = at(2),
        .mp_max = at(3),
        .int_hp = at(4),
        .int_mp = at(5),
    };
}

} // namespace

std::optional<PageVitals> parse_ins_hp(std::string_view page)
{
    constexpr std::string_view CALL = "ins_HP(";
    const auto at = page.find(CALL);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto open = at + CALL.size();
    const auto close = page.find(')', open);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string_view args = page.substr(open, close - open);
    std::vector<double> numbers;
    while (true)
    {
        const auto comma = args.find(',');
        const auto number = json_fields::parse_float(text::trim(args.substr(0, comma)));
        if (!number)
        {
            return std::nullopt;
        }
        numbers.push_back(*number);
        if (comma == std::string_view::npos)
        {
            break;
        }
        args.remove_prefix(comma + 1);
    }
    return vitals_of(numbers);
}

namespace
{

std::optional<PageVitals> inshp_vitals(const std::optional<nlohmann::json>& inshp)
{
    if (!inshp || !inshp->is_array() || inshp->empty())
    {
        return std::nullopt;
    }
    std::vector<double> numbers;
    numbers.reserve(inshp->size());
    for (const auto& element : *inshp)
    {
        if (!element.is_number())
        {
            return std::nullopt;
        }
        numbers.push_back(element.get<double>());
    }
    return vitals_of(numbers);
}

} // namespace

std::optional<PageVitals> parse_inshp(std::string_view page)
{
    return inshp_vitals(json_fields::find_js_value(page, "inshp", '[', ']'));
}

std::optional<PageVitals> parse_inshp(const jsglobals::PageVars& vars)
{
    auto read = vars.read_array_raw("inshp");
    return inshp_vitals(read ? std::move(*read) : std::nullopt);
}

std::optional<PageVitals> read_page_vitals(std::string_view page)
{
    if (auto vitals = parse_ins_hp(page))
    {
        return vitals;
    }
    return parse_inshp(page);
}

nlohmann::ordered_json vitals_json(const PageVitals& vitals)
{
    return {
        {"hp", vitals.hp},
        {"hp_max", vitals.hp_max},
        {"mp", vitals.mp},
        {"mp_max", vitals.mp_max},
        {"int_hp", vitals.int_hp},
        {"int_mp", vitals.int_mp},
    };
}

} // namespace ruzad_ived::page::vitals
