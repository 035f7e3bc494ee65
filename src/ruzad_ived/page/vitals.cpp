#include "ruzad_ived/page/vitals.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/json_fields.hpp"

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

std::optional<PageVitals> parse_inshp(std::string_view page)
{
    const auto inshp = json_fields::find_js_value(page, "inshp", '[', ']');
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

} // namespace ruzad_ived::page::vitals
