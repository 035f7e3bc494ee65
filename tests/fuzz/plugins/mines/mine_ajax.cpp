// The mine's ajax reply as received.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/plugins/mines/ajax.hpp"

// Parses the bytes as one mine reply and calls ajax::value on it only when the parse succeeds;
// both results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace ajax = ruzad_ived::plugins::mines::ajax;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto read = ajax::parse_mine_ajax(bytes))
    {
        (void)ajax::value(read->reply);
    }
    return 0;
}
