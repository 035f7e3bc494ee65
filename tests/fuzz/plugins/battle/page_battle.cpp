// The battle page and its fight log.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruzad_ived/plugins/battle/page/log.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

// Parses the raw bytes as a battle page and asks for the fight id only when that succeeds; the log
// reader runs on the same bytes either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace battle = ruzad_ived::plugins::battle::page;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto page = battle::parser::parse_battle_page(bytes))
    {
        (void)battle::parser::fight_id(*page);
    }
    (void)battle::log::read_battle_page_log(bytes);
    return 0;
}
