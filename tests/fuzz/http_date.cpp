// The Date header reader of the game's answers.

#include "common/http_date.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)common::http_date::parse_http_date(text);
    return 0;
}
