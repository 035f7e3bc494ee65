// The readers behind the movement commands: a getid.cgi reply as the game
// sends it (windows-1251), a location text's tract, and a building reference
// argument as the bridge hands it over (UTF-8 JSON). The first byte picks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/locate.hpp"
#include "ruzad_ived/plugins/movement/records.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3)
    {
        case 0:
            (void)ruzad_ived::plugins::player_info::page::player_info::read_getid_reply(bytes);
            break;
        case 1:
            (void)ruzad_ived::plugins::movement::locate::tract_of(ruzad_ived::page::text::decode_cp1251(bytes));
            break;
        default:
        {
            const auto value = nlohmann::json::parse(bytes, nullptr, false);
            if (!value.is_discarded())
            {
                (void)ruzad_ived::plugins::movement::records::read_building_enter(value);
            }
            break;
        }
    }
    return 0;
}
