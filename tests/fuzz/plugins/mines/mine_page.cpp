// The mine page as fetched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/cp1251.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace parser = ruzad_ived::plugins::mines::parser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto as_bytes = parser::parse_mine_page(bytes);
    if (common::cp1251::has_byte_order_mark(bytes))
    {
        return 0;
    }
    // The bytes read as they came agree with the page decoded whole first.
    const auto decoded = parser::parse_mine_page("\xEF\xBB\xBF" + common::cp1251::decode_windows_1251(bytes));
    const bool same = as_bytes.has_value() == decoded.has_value() &&
                      (as_bytes ? *as_bytes == *decoded : as_bytes.error().text() == decoded.error().text());
    if (!same)
    {
        std::abort();
    }
    return 0;
}
