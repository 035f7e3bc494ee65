// The mines file "map_mines.xml" (the bundled one, or the real one put in
// its place).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/plugins/mines/xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ruzad_ived::plugins::mines::xml::parse_mine_atlas(text);
    return 0;
}
