// The windows-1251 and UTF-16 decoders on any bytes, and the encoder on what
// they give back.

#include "common/cp1251.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = common::cp1251::decode(bytes);
    (void)common::cp1251::encode(text);
    (void)common::cp1251::encode(common::cp1251::decode_windows_1251(bytes));
    (void)common::cp1251::decode_utf16(bytes, false);
    (void)common::cp1251::decode_utf16(bytes, true);
    return 0;
}
