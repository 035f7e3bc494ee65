// The DNV exchange page, the slot machine's spin answer, the quest giver's
// map button and a shop page's shell, as raw game bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/shop_sell.hpp"
#include "rozuz_ovezoz/plugins/dnv_market/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/actions/executor.hpp"
#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace executors = rozuz_ovezoz::action_queue::executors;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    (void)rozuz_ovezoz::plugins::dnv_market::executor::parse_dnv_offers(text);
    (void)rozuz_ovezoz::plugins::slot_machine::executor::read_spin_reply(text);
    (void)rozuz_ovezoz::plugins::fair_quests::executor::quest_button_code(text);
    (void)executors::shop_sell::read_shop_shell(bytes);
    return 0;
}
