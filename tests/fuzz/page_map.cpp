// The map page, the map's ajax reply, the teleport menu and the vitals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

// Feeds one input to the map page and teleport menu readers as raw bytes, then to the ajax reply
// and vitals readers as decoded text. Results are dropped, so a rejected input is as good as an
// accepted one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)page::parse_map_page(bytes);
    (void)ruzad_ived::plugins::movement::page::map_reply::parse_teleport_menu(bytes);
    // Decoding comes before splitting: the reply's fields are cut from the decoded text, and the
    // reply parser is given those fields, not the string itself.
    const std::string text = page::text::decode_cp1251(bytes);
    (void)ruzad_ived::plugins::movement::page::map_reply::parse_reso_reply(
        ruzad_ived::plugins::movement::page::map_reply::split_reso_fields(text));
    (void)page::vitals::parse_ins_hp(text);
    (void)page::vitals::parse_inshp(text);
    (void)page::vitals::read_page_vitals(text);
    return 0;
}
