// The market's and the shop's ajax replies, as raw game bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/market.hpp"
#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)rozuz_ovezoz::action_queue::executors::market::parse_market_reply(bytes, "offers");
    (void)rozuz_ovezoz::action_queue::executors::shop_sell::read_shop_reply(bytes, "sell");
    return 0;
}
