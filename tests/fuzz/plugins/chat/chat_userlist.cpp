// The game's user list page: the location header, the overall count, the
// script array's entries, the payload built from them and the own-nick match.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace ul = ruzad_ived::plugins::chat::userlist;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    if (const auto list = ul::read_userlist_page(text))
    {
        (void)ul::userlist_json(*list).dump();
        (void)ul::own_invisibility(*list, "Иван");
    }
    (void)ul::read_user_entry(text);
    return 0;
}
