// One town text of the towns catalog, and the quarter walks over a town
// that reads.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/plugins/movement/town.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace town = ruzad_ived::plugins::movement::town;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = town::read_town(text);
    if (!read)
    {
        return 0;
    }
    town::TownsCatalog catalog;
    catalog.emplace(read->town, *read);
    (void)town::town_buildings(catalog);
    if (!read->quarters.empty())
    {
        const auto& first = read->quarters.begin()->first;
        const auto& last = read->quarters.rbegin()->first;
        (void)town::plan_quarter_moves(*read, first, last);
    }
    return 0;
}
