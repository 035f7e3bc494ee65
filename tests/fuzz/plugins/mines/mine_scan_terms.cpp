// The mine scan's target terms as the settings file holds them, matched
// against a tile with a few resources.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/mines/scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace scan = rozuz_ovezoz::plugins::mines::scan;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
    {
        return 0;
    }
    if (const auto terms = scan::parse_resource_terms(value))
    {
        rozuz_ovezoz::plugins::mines::tiles::MineTile tile;
        tile.own = {.digs = 3, .finds = 2, .res = {{"Медная руда", 40}, {"Уголь", 15}}, .last_ts_ms = 1};
        if (const auto matches = scan::match_terms(tile, *terms))
        {
            (void)scan::match_items(*matches);
        }
    }
    return 0;
}
