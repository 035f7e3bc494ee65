// The page's JavaScript globals: found by name, balanced, and read as JSON
// (single-quoted strings requoted as well); the same lookups over the page
// bytes answer as over the decoded page.

#include "ruzad_ived/page/jsglobals.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/text.hpp"

// Runs the lookups over the decoded page with their results dropped, then repeats three of them
// over the raw bytes through PageVars and aborts where the two ways differ.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace js = ruzad_ived::page::jsglobals;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);
    (void)js::read_js_array(page, "map");
    (void)js::read_required_js_array(page, "logs");
    (void)js::find_js_global(page, "o", '{', '}');
    (void)js::find_js_call_args(page, "QSel", "1");
    (void)js::balanced_span(page, '(', ')');
    if (const auto value = js::parse_js_value(page))
    {
        (void)js::js_value_to_text(*value);
    }
    // Runs whether or not the direct parse above succeeded.
    if (const auto requoted = js::double_quote_strings(page))
    {
        (void)js::parse_js_value(*requoted);
    }
    // The raw side is read as windows-1251, so input that opens with a byte order mark is left out
    // of the comparison.
    if (!common::cp1251::has_byte_order_mark(bytes))
    {
        const js::PageVars vars = js::PageVars::of_windows_1251(bytes);
        const auto object = vars.find_global("o", '{', '}');
        // The raw lookup's result is still windows-1251, so it is decoded before comparing. A
        // missing global stays nullopt, which makes both sides agree on absence too.
        const auto decoded = object ? std::optional(common::cp1251::decode_windows_1251(*object)) : std::nullopt;
        if (decoded != js::find_js_global(page, "o", '{', '}') ||
            vars.read_array_raw("map") != js::read_js_array_raw(page, "map") ||
            vars.read_required_array("logs") != js::read_required_js_array(page, "logs"))
        {
            std::abort();
        }
    }
    return 0;
}
