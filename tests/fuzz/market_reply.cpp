// The market's ajax replies, as raw game bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/market.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)rozuz_ovezoz::action_queue::executors::market::parse_market_reply(bytes, "offers");
    return 0;
}
