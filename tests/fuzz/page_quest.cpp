// The quest reply, its choices and the ajax verdict.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

// Reads one input as a raw quest reply, then decodes it and reads the text as a choice list and as
// an ajax verdict, whether or not the reply itself was recognised.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace quest = ruzad_ived::plugins::fair_quests::page::quest;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)quest::parse_quest_reply(bytes);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    (void)quest::parse_quest_choices(text);
    (void)quest::parse_ajax_verdict(text);
    return 0;
}
