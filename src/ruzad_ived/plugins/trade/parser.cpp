#include "ruzad_ived/plugins/trade/parser.hpp"

#include <limits>
#include <string>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::trade::parser
{

std::optional<std::uint64_t> parse_milli_amount(std::string_view text)
{
    std::string run;
    for (const char c : page::text::trim(text))
    {
        const char d = c == ',' ? '.' : c;
        if ((d < '0' || d > '9') && d != '.')
        {
            break;
        }
        run += d;
    }
    const auto point = run.find('.');
    const std::string_view whole = std::string_view(run).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(run).substr(point + 1);
    if (whole.empty() && fraction.empty())
    {
        return std::nullopt;
    }
    if (fraction.size() > 3 || fraction.find('.') != std::string_view::npos)
    {
        return std::nullopt;
    }
    constexpr std::uint64_t MAX_WHOLE = std::numeric_limits<std::uint64_t>::max() / 1000;
    std::uint64_t whole_value = 0;
    if (!whole.empty())
    {
        const auto read = page::text::parse_decimal(whole, MAX_WHOLE);
        if (!read)
        {
            return std::nullopt;
        }
        whole_value = *read;
    }
    std::uint64_t milli = 0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        milli = milli * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    }
    std::uint64_t result = 0;
    if (__builtin_add_overflow(whole_value * 1000, milli, &result))
    {
        return std::nullopt;
    }
    return result;
}

} // namespace ruzad_ived::plugins::trade::parser
