// A request head as any local process may send it to the loopback host: how
// it frames the request's body. A refused framing carries no length, and a
// kept one's length is the digits its one Content-Length gave.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/webview/loopback_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace server = platform::webview::loopback_server;
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    const auto framing = server::framing_of(head);
    const bool refused = framing.framing == server::Framing::BadRequest ||
                         framing.framing == server::Framing::LengthRequired ||
                         framing.framing == server::Framing::NotImplemented;
    if (refused && framing.length != 0)
    {
        std::abort();
    }
    return 0;
}
