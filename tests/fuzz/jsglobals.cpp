// The page's JavaScript globals: found by name, balanced, and read as JSON.

#include "ruzad_ived/jsglobals.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace js = ruzad_ived::jsglobals;
    const std::string page = ruzad_ived::page::text::decode_cp1251({reinterpret_cast<const char*>(data), size});
    (void)js::read_js_array(page, "map");
    (void)js::read_required_js_array(page, "logs");
    (void)js::find_js_global(page, "o", '{', '}');
    (void)js::find_js_call_args(page, "QSel", "1");
    (void)js::balanced_span(page, '(', ')');
    if (const auto value = js::parse_js_value(page))
    {
        (void)js::js_value_to_text(*value);
    }
    return 0;
}
