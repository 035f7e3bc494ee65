// A request URL, read by the client's quick reader and by curl's parser:
// wherever the quick one answers, both give the same scheme, host and port,
// and read whole, the same path and query.

#include "rozuz_ovezoz/http/plain_url.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "rozuz_ovezoz/http/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace http = rozuz_ovezoz::http;
    const std::string url(reinterpret_cast<const char*>(data), size);
    for (const bool whole : {false, true})
    {
        const auto quick = http::plain_url::read_plain_url(url, whole);
        if (!quick)
        {
            continue;
        }
        const auto full = http::plain_url::read_url_with_curl(url, whole);
        if (!full || full->scheme != quick->scheme || full->host != quick->host || full->port != quick->port ||
            full->path != quick->path || full->query != quick->query)
        {
            __builtin_trap();
        }
    }
    return 0;
}
