#pragma once

// The texts of the game world double's pages and replies, in UTF-8 (the
// world encodes them to windows-1251 as it sends them). Builders of pages
// with links hand out fresh one-time codes into the character's `codes`.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::pages
{

// The text with "<", ">", "&" and '"' written as HTML entities.
[[nodiscard]] std::string escape_html(std::string_view text);

// Code keys of `Character::codes`.
[[nodiscard]] std::string step_key(Cell cell);
inline constexpr std::string_view TOWN_KEY = "town";
inline constexpr std::string_view GATE_KEY = "gate";
inline constexpr std::string_view UP_KEY = "up";
inline constexpr std::string_view INV_KEY = "inv";
inline constexpr std::string_view RET_KEY = "ret";
inline constexpr std::string_view DEP_KEY = "dep";
inline constexpr std::string_view DRINK_KEY = "dri";
inline constexpr std::string_view DIG_KEY = "dig";
// The map's fight button, offered while another character stands on the cell.
inline constexpr std::string_view FIG_KEY = "fig";
inline constexpr std::string_view INFO_KEY = "inf";
inline constexpr std::string_view ABILITY_KEY = "abil";
// The code of a teleport menu's destination cell.
[[nodiscard]] std::string teleport_key(Cell cell);
[[nodiscard]] std::string equip_key(std::uint64_t uid);
[[nodiscard]] std::string complect_key(std::uint64_t uid);
[[nodiscard]] std::string use_key(std::uint64_t uid);
// A carried item's delete link ("get_id=50"), its transfer form, its send
// form at the post office, and a treasury link.
[[nodiscard]] std::string delete_key(std::uint64_t uid);
[[nodiscard]] std::string transfer_key(std::uint64_t uid);
[[nodiscard]] std::string post_key(std::uint64_t uid);
[[nodiscard]] std::string treasury_key(std::uint64_t uid);
[[nodiscard]] std::string building_key(std::uint16_t pl);
// The code of a town passage's link, and of an island on the planar gate's menu.
[[nodiscard]] std::string passage_key(std::string_view go);
[[nodiscard]] std::string planar_key(std::uint8_t island);

// "Вход в игру": the form the login posts ("game.php", "player_nick",
// "player_password").
[[nodiscard]] std::string entry_page();
// What "main.php" shows without a live session.
[[nodiscard]] std::string session_end_page();
[[nodiscard]] std::string flash_gate_page(const std::string& nid);

// The cells one may step to from the character's cell, each with a fresh code.
[[nodiscard]] std::string adjacent_cells_json(WorldState& world, Character& character);
[[nodiscard]] std::string map_buttons_json(WorldState& world, Character& character);
// Seconds until the next step, rounded up.
[[nodiscard]] std::uint64_t cooldown_sec(const Character& character, std::uint64_t now_ms);

[[nodiscard]] std::string map_page(WorldState& world, Character& character, std::uint64_t now_ms);
[[nodiscard]] std::string go_reply(WorldState& world, Character& character, std::uint64_t now_ms);
// The town quarter the character stands in: its buildings, its passages,
// in the first quarter the gate, and its picture "cities/{folder}/loc{N}.png".
[[nodiscard]] std::string town_page(WorldState& world, Character& character);
// The buildings and passages of a town's quarter `loc`.
[[nodiscard]] const std::vector<Building>& quarter_buildings(const Town& town, std::uint16_t loc);
[[nodiscard]] const std::map<std::string, std::uint16_t>& quarter_passages(const Town& town, std::uint16_t loc);
[[nodiscard]] std::string building_page(WorldState& world, Character& character);
// The teleport building's menu: "var telep = [[image x, image y, title,
// cost, code]...]" with every other teleport cell, and the way out "up".
[[nodiscard]] std::string teleport_page(WorldState& world, Character& character);
// The planar gate: a building page with «Выйти» and "var telep = [[island,
// 0, window seconds, name, code]...]", the code empty while a window is closed.
[[nodiscard]] std::string planar_page(WorldState& world, Character& character);
// The inventory view `character.inventory_view`, with fresh codes.
[[nodiscard]] std::string inventory_page(WorldState& world, Character& character);
// The paper doll's 13 '@'-separated pieces: each worn item "i.gif:name:1",
// an empty slot "sl_<slot>:x"; and the worn items' uids the same way ("0" free).
[[nodiscard]] std::string doll_names(const Character& character);
[[nodiscard]] std::string doll_uids(const Character& character);
// "Дополнительные возможности персонажа" with «БЕРСЕРКЕР» and its abil_1('code')
// when the character has it.
[[nodiscard]] std::string abilities_page(WorldState& world, Character& character);
// The post office: one form per carried item, the item's name after its button.
[[nodiscard]] std::string post_office_page(WorldState& world, Character& character);
// The clan treasury: the held items with take links, the character's carried
// items with donate links, the «занят» rows.
[[nodiscard]] std::string treasury_page(WorldState& world, Character& character);
// The page of where the character is.
[[nodiscard]] std::string current_page(WorldState& world, Character& character, std::uint64_t now_ms);

// The character's own page (the map's "inf" button): the vitals bar,
// "Усталость: N%", the effects as "effects_view('EffePl', [[code, seconds
// left], ...])", the island allowances as "allows_view([[island, secs]…])",
// the buttons back to the inventory and the map.
[[nodiscard]] std::string info_page(WorldState& world, Character& character);
// The personal cabinet with the slot machine: an Info page with its
// "actions" codes and its "new Roulette(" call.
[[nodiscard]] std::string slot_machine_page(const SlotMachineState& machine);
// One spin's reply: "OK@…" with the reels, the prize and the enabled flag,
// or "ERR@<reason>".
[[nodiscard]] std::string roulette_reply(SlotMachineState& machine, std::string_view action, std::string_view vcode);

// "modules/api/info.cgi": the numbered lines of the own info card.
[[nodiscard]] std::string info_card(const WorldState& world, const Character& character, bool slots);
// "ch/but.php": the chat's action buttons and the server's date.
[[nodiscard]] std::string chat_buttons(std::uint64_t now_ms);

// "ch.php": add_msg('…') for each line from `from` on (quotes and
// backslashes escaped), set_lmid with the newest id, then `directive`.
[[nodiscard]] std::string chat_script(
    const std::vector<ChatPost>& chat,
    std::size_t from,
    const std::string& directive);
// "ch.php?lo=1": the players in the character's location (logged-in
// characters at the same place) under its bold name and bracketed count,
// which also counts `WorldState::userlist_invisible` unlisted ones (and on
// the map those `userlist_invisible_at` puts on the character's cell), in the
// script array "ChatListU" (each entry's seventh field names the player's
// traumas, comma-separated, or "0"), then the world's total after "Всего".
[[nodiscard]] std::string userlist_page(const WorldState& world, const Character& character);
// The two stand on one map cell, or in one building of one quarter of a town.
[[nodiscard]] bool same_place(const Character& a, const Character& b);

// The character's own line as the chat shows it, at the game's time of day.
[[nodiscard]] std::string own_chat_line(const Character& character, std::string_view text, std::uint64_t now_ms);
// A line of the game itself (no sender), as the chat shows it.
[[nodiscard]] std::string system_chat_line(std::string_view text, std::uint64_t now_ms);

// "logs.fcg": page `page` of the fight's log (a page past the last, or of a
// fight the world does not know, holds no entries; no pages for the latter).
[[nodiscard]] std::string fight_log_page(const WorldState& world, std::string_view fid, std::uint32_t page);

// The captcha the game puts into a page, before its "</body>".
[[nodiscard]] std::string with_captcha(std::string page);

} // namespace test_support::game_world::pages
