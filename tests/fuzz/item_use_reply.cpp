// The game's answer to an item use, read against the inventory page before
// it. The first byte picks the row's shape; the rest is the page before, a
// "\n--after--\n" line and the answer page, each as the game's bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
    if (size == 0)
    {
        return 0;
    }
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    constexpr std::string_view SPLIT = "\n--after--\n";
    const auto at = bytes.find(SPLIT);
    const std::string before = ruzad_ived::page::text::decode_cp1251(bytes.substr(0, at));
    const std::string after = ruzad_ived::page::text::decode_cp1251(
        at == std::string_view::npos ? std::string_view() : bytes.substr(at + SPLIT.size()));
    use_page::ResolvedItemUse use{"Эликсир Восстановления", {use_page::ItemUseWire::SelfGet{"main.php"}}};
    switch (data[0] % 4)
    {
        case 1:
            use.wire.shape = use_page::ItemUseWire::Magicreform{"1", "v"};
            break;
        case 2:
            use.wire.shape = use_page::ItemUseWire::AbilSvitok{"1", "2", "3", "v"};
            break;
        case 3:
            use.wire.shape = use_page::ItemUseWire::W28Form{"v", "1", "2", 167};
            break;
        default:
            break;
    }
    (void)ruzad_ived::plugins::inventory::page::consumables::parse_item_use_reply(use, before, after);
    (void)ruzad_ived::plugins::inventory::page::consumables::parse_item_use_reply(use, after, before);
    return 0;
}
