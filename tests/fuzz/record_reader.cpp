// The shared record reader's two JSON readers on any file contents.

#include "common/record_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto value = common::record_reader::parse_strict(text))
    {
        (void)common::record_reader::describe_value(*value);
    }
    if (const auto value = common::record_reader::parse_lenient(text))
    {
        (void)common::record_reader::describe_value(*value);
    }
    return 0;
}
