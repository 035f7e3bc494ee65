// The tile cache file "tiles.bin" from the data folder. An image that reads
// must write back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace graph = ruzad_ived::plugins::movement::map::graph;
    const auto image = std::as_bytes(std::span(data, size));
    const auto read = graph::read_tiles_bin(image);
    if (read)
    {
        const auto again = graph::encode_tiles_bin(read->tiles);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        {
            std::abort();
        }
    }
    return 0;
}
