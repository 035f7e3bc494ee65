// The text basics every page reader starts from; the quick text search
// answers as the string search does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    // A piece from the middle as the needle, its length from the first
    // byte, searched from places all over the text.
    const std::string_view whole(page);
    const std::size_t length = size == 0 ? 0 : data[0] % 8U;
    const std::string_view needle = whole.substr(whole.size() / 2, length);
    for (std::size_t from = 0; from <= whole.size() + 1; from += 7)
    {
        if (text::find_text(whole, needle, from) != whole.find(needle, from))
        {
            std::abort();
        }
    }
    return 0;
}
