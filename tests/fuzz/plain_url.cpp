// A request URL, read by the client's quick reader and by curl's parser:
// wherever the quick one answers, both give the same scheme, host and port.

#include "rozuz_ovezoz/http/plain_url.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "rozuz_ovezoz/http/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace http = rozuz_ovezoz::http;
    const std::string url(reinterpret_cast<const char*>(data), size);
    const auto quick = http::detail::read_plain_url(url);
    if (!quick)
    {
        return 0;
    }
    const auto full = http::parse_url(url);
    if (!full || full->scheme != quick->scheme || full->host != quick->host || full->port != quick->port)
    {
        __builtin_trap();
    }
    return 0;
}
