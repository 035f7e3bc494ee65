// The post office page, the clan war list, the doctor's heal replies and
// the target nick check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/clan_wars/clan_wars.hpp"
#include "ruzad_ived/plugins/doctor/doctor.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"
#include "ruzad_ived/plugins/post_office/post_office.hpp"

// Decodes the input from windows-1251 once and gives the same text to each reader in turn. The
// results are dropped, so a run fails only when a reader crashes or trips a check of its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace plugins = ruzad_ived::plugins;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    // The query builder gets only forms the page reader produced; a page that yields none skips
    // it.
    for (const auto& form : plugins::post_office::parse_post_office_page(text))
    {
        (void)plugins::post_office::post_form_query(form);
    }
    (void)plugins::clan_wars::parse_war_list(text);
    (void)plugins::doctor::parse_heal_reply(text);
    (void)plugins::doctor::parse_positive_number(text);
    (void)plugins::player_actions::player_name_check(text, std::string_view("Боб"));
    return 0;
}
