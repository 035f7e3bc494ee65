// The plugin readers of game pages, replies and chat text that no other
// target reaches: the login page's flash number, the frame's server clock
// and chat buttons, the slot machine, the recipes reply, the transfer and
// gift forms, the abilities page, the dig findings and the battle
// experience line. Raw readers get the game's bytes, the others the decoded
// text, as the client hands them over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/login/flash.hpp"
#include "ruzad_ived/page/clock.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/abilities/abilities.hpp"
#include "ruzad_ived/plugins/battle/exp_match.hpp"
#include "ruzad_ived/plugins/chat/game_actions.hpp"
#include "ruzad_ived/plugins/craft/recipes.hpp"
#include "ruzad_ived/plugins/inventory/transfer.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"
#include "ruzad_ived/plugins/slot_machine/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace plugins = ruzad_ived::plugins;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ruzad_ived::login::flash::parse_flash_pass(bytes);
    (void)plugins::slot_machine::parser::parse_slot_machine_page(bytes);
    (void)plugins::craft::recipes::parse_recipes_reply(bytes);
    const std::string text = ruzad_ived::page::text::decode_cp1251(bytes);
    (void)ruzad_ived::page::clock::parse_server_clock(text);
    (void)plugins::chat::game_actions::parse_chat_game_actions(text, "image.example");
    (void)plugins::inventory::transfer::parse_transfer_forms(text, false);
    (void)plugins::inventory::transfer::parse_transfer_forms(text, true);
    (void)plugins::abilities::read_abilities_page(text);
    (void)plugins::abilities::read_ability_slots(text, "abil_1(");
    (void)plugins::mines::findings::parse_digg_findings(text);
    (void)plugins::battle::exp_match::read_exp_line(text);
    return 0;
}
