// A mine tiles file as read from the disk, written back in the store's form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace tiles = rozuz_ovezoz::plugins::mines::tiles;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto read = tiles::parse_mine_tiles(text))
    {
        (void)tiles::tiles_file_text(*read);
    }
    return 0;
}
