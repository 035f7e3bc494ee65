// The tiredness and effects readers of the own info and inventory pages,
// over the page as the proxy receives it (windows-1251, decoded once).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/player_info/player_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string page =
        ruzad_ived::page::text::decode_cp1251(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)ruzad_ived::plugins::player_info::read_tiredness(page);
    (void)ruzad_ived::plugins::player_info::read_page_effects(page);
    return 0;
}
