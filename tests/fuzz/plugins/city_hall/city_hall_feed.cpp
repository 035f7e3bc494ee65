// The service host's city hall feed as the watch reads it: the text as
// received, and the same bytes decoded from windows-1251.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace hall = ruzad_ived::plugins::city_hall::page::city_hall;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)hall::parse_city_hall_text(bytes);
    (void)hall::parse_city_hall_text(ruzad_ived::page::text::decode_cp1251(bytes));
    return 0;
}
