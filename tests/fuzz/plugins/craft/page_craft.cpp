// The workshop page, and the workshop requests the client sees go out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"

// Reads the raw bytes as a workshop page, then decodes them and runs the duration, request and
// amount readers on the text. A failed page parse does not stop the later calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ruzad_ived::plugins::craft::page::craft::parse_craft_page(bytes);
    // The whole decoded input stands in turn for a duration, a request and an amount, so it need
    // not look like a page to exercise these readers.
    const std::string text = page::text::decode_cp1251(bytes);
    (void)ruzad_ived::plugins::craft::page::craft::duration_seconds(text);
    (void)ruzad_ived::plugins::craft::page::craft_request::craft_request_recipe_id(text);
    (void)ruzad_ived::plugins::craft::page::craft_request::craft_request_rtype(text);
    (void)ruzad_ived::plugins::craft::page::craft_request::craft_request_resources(text);
    (void)ruzad_ived::plugins::craft::page::craft_request::parse_amount(text);
    return 0;
}
