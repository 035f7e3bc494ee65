// The text basics every page reader starts from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace text = ruzad_ived::page::text;
    const std::string page = text::decode_cp1251({reinterpret_cast<const char*>(data), size});
    (void)text::decode_html_entities(page);
    (void)text::squash_html_spaces(page);
    (void)text::html_to_text(page);
    (void)text::split_white_space(page);
    (void)text::trim(page);
    (void)text::parse_query(page);
    (void)text::query_param(page, "vcode");
    (void)text::percent_decode_text(page);
    (void)text::query_has_get_id_6(page);
    return 0;
}
