// A request address as the web view or a browser hands it to the gate: the
// path it sends is normalised once, so normalising it again changes nothing,
// no dot segment is left for the game's server to resolve, and no backslash
// or run of slashes is left for it to read otherwise ("//host" an authority).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace message = rozuz_ovezoz::proxy::message;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string normal = message::normalized_path(input);
    if (normal.empty() || normal.front() != '/' || message::normalized_path(normal) != normal ||
        normal.find("/./") != std::string::npos || normal.find("/../") != std::string::npos || normal.ends_with("/.") ||
        normal.ends_with("/..") || normal.find('\\') != std::string::npos || normal.find("//") != std::string::npos)
    {
        std::abort();
    }
    message::Request request;
    request.uri = message::with_normalized_path("vivovir://game.localhost" + std::string(input));
    (void)rozuz_ovezoz::proxy::gate::is_desktop_command_request(request);
    return 0;
}
