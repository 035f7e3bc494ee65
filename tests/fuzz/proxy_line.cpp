// The proxy line a player pastes; it reaches the client as a JSON string, so
// the bytes are made UTF-8 first.

#include "app/commands/proxy_line.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace proxy_line = keldmark_lib::commands::proxy_line;
    const std::string line = common::utf8::sanitize({reinterpret_cast<const char*>(data), size});
    if (const auto parsed = proxy_line::parse_proxy_line(line))
    {
        (void)proxy_line::to_json(*parsed);
    }
    return 0;
}
