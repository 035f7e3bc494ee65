// The game's fight log page ("logs.fcg") as received: windows-1251 bytes,
// decoded as the battle log driver decodes them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle_log/log_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace log_page = ruzad_ived::plugins::battle_log::log_page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)log_page::read_fight_log_page(ruzad_ived::page::text::decode_cp1251(bytes));
    return 0;
}
