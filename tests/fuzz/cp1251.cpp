// The windows-1251 and UTF-16 decoders on any bytes, and the encoder on what
// they give back; the quick UTF-8 check answers as reading the characters
// one by one does.

#include "common/cp1251.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = common::cp1251::decode(bytes);
    (void)common::cp1251::encode(text);
    (void)common::cp1251::encode(common::cp1251::decode_windows_1251(bytes));
    (void)common::cp1251::decode_utf16(bytes, false);
    (void)common::cp1251::decode_utf16(bytes, true);
    bool valid = true;
    for (std::size_t pos = 0; pos < bytes.size() && valid;)
    {
        const std::size_t start = pos;
        valid =
            common::utf8::next(bytes, pos) != common::utf8::REPLACEMENT || bytes.substr(start, pos - start) == "\uFFFD";
    }
    if (common::utf8::is_valid(bytes) != valid || (valid && common::utf8::sanitize(bytes) != bytes))
    {
        std::abort();
    }
    return 0;
}
