// The world map XML a player chooses. A document that reads must make a
// valid tile graph: the client stops when it does not.

#include "ruzad_ived/plugins/movement/map_xml.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace movement = ruzad_ived::plugins::movement;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("\xEF\xBB\xBF"))
    {
        text.remove_prefix(3);
    }
    auto tiles = movement::map_xml::read_map_xml(text);
    if (tiles && !movement::map::graph::build_tile_graph(std::move(*tiles)))
    {
        std::abort();
    }
    (void)movement::map_xml::bot_list_value(text);
    return 0;
}
