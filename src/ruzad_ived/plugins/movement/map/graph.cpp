#include "ruzad_ived/plugins/movement/map/graph.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::movement::map::graph
{

namespace
{

std::optional<std::uint64_t> tile_number(std::string_view part)
{
    const auto n = page::text::parse_decimal(page::text::trim(part), UINT16_MAX);
    return n == 0 ? std::nullopt : n;
}

} // namespace

std::optional<std::string> parse_tile_code(std::string_view text)
{
    const auto hyphen = text.find('-');
    if (hyphen == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto x = tile_number(text.substr(0, hyphen));
    const auto y = tile_number(text.substr(hyphen + 1));
    if (!x || !y)
    {
        return std::nullopt;
    }
    return fmt::format("{}-{}", *x, *y);
}

} // namespace ruzad_ived::plugins::movement::map::graph
