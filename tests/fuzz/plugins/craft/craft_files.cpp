// The craft readers as their bytes arrive: the first byte picks the reader
// (the history, library and sequences files, a dwarf shop page, a form or
// query text). A file that reads is written back and read again, which must
// give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "ruzad_ived/plugins/craft/craft.hpp"

namespace
{

namespace craft = ruzad_ived::plugins::craft;

template <class Parse>
void round_trip(std::string_view bytes, Parse parse)
{
    auto read = parse(bytes);
    if (!read)
    {
        return;
    }
    using Entry = typename std::decay_t<decltype(*read)>::value_type;
    const std::string written = craft::store_file_text(std::span<const Entry>(*read));
    auto again = parse(written);
    if (!again || craft::store_file_text(std::span<const Entry>(*again)) != written)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5)
    {
        case 0:
            round_trip(bytes, craft::parse_history_file);
            break;
        case 1:
            round_trip(bytes, craft::parse_library_file);
            break;
        case 2:
            round_trip(bytes, craft::parse_sequences_file);
            break;
        case 3:
            (void)craft::read_dwarf_shop_page(bytes);
            (void)craft::craft_building_by_code(bytes);
            break;
        default:
            (void)craft::find_form_field(bytes, "recipeId");
            break;
    }
    return 0;
}
