/*
 * Renders the replies of a simulated game server from a WorldState and a Character: HTML pages,
 * JSON arrays placed in page scripts, and replies split by "@" or "|". Most renderers also write.
 * They draw a code from world.new_code(), print it in a link, form or script and store it in
 * character.codes under a key made by one of the key helpers, so a later request can be matched to
 * it. Town, building, teleport, planar, inventory and info pages clear that table first, while the
 * map replies replace entries. current_page picks the renderer from the character's state, with
 * the map as fallback.
 */
#include "support/game_world/pages.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "support/game_world/plugins/fair_quests/fair.hpp"
#include "support/game_world/plugins/gathering/gathering.hpp"
#include "support/game_world/plugins/mines/mine.hpp"

namespace test_support::game_world::pages
{

// Works byte by byte: the bytes of a multi-byte UTF-8 letter are all 0x80 or above, so they reach
// the default branch and pass unchanged. Text has to come in raw and go through once, because a
// second pass would turn "&lt;" into "&amp;lt;".
std::string escape_html(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

namespace
{

using nlohmann::json;

// The game keeps Moscow time, three hours ahead of UTC all year.
constexpr std::int64_t GAME_ZONE_MS = 3 * 3600 * 1000;

std::string dump(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The game's quest dialog on the map page: QActive(vcode) asks the quest
// script and shows its first text in "#block_uni" over "#darker";
// RemoveDialogDiv() takes both away. Only a world with a quest giver serves it.
constexpr std::string_view QUEST_DIALOG_SCRIPT =
    "<script>\n"
    "function RemoveDialogDiv(){['block_uni','darker'].forEach(function(id){"
    "var e=document.getElementById(id);if(e)e.parentNode.removeChild(e);});}\n"
    "function QActive(vcode){var x=new XMLHttpRequest();"
    "x.open('GET','gameplay/ajax/quest_ajax.php?vcode='+encodeURIComponent(vcode)+'&act=1&r='+Math.random());"
    "x.onload=function(){var t=x.responseText;if(t.indexOf('QUEST@')!==0)return;"
    "var text=JSON.parse(t.split('@')[1])[0];"
    "var dark=document.createElement('div');dark.id='darker';"
    "dark.style.cssText='position:fixed;inset:0;background:rgba(0,0,0,.45)';document.body.appendChild(dark);"
    "var d=document.createElement('div');d.id='block_uni';"
    "d.style.cssText='position:fixed;left:50%;top:30%;transform:translateX(-50%);min-width:260px;padding:12px;"
    "background:#f4ecd8;color:#222;border:2px solid #7a5a2a;font:14px serif';"
    "d.innerHTML='<b>Квесты ярмарки</b><div class=\"qtext\">'+text+'</div>"
    "<input type=\"button\" value=\"Закрыть\" onclick=\"RemoveDialogDiv()\">';"
    "document.body.appendChild(d);};x.send();}\n"
    "</script>";

// The title and body go in as they are, so the body must already be finished markup. No conversion
// happens here although the head names windows-1251; the text leaves in the encoding it was built
// in.
std::string page(std::string_view title, std::string_view body)
{
    return fmt::format(
        "<html><head><meta charset=\"windows-1251\"><title>{}</title></head><body>\n{}\n</body></html>\n",
        title,
        body);
}

// Shifts the clock by the zone first and then splits it as if it were UTC, so the host's own time
// zone has no influence. For example, now_ms = 0 gives 03:00:00 on 1 January 1970. Milliseconds
// are cut off by the division. gmtime_r fills the local struct, so no shared static buffer is
// involved.
std::tm game_time(std::uint64_t now_ms)
{
    const std::time_t seconds = static_cast<std::time_t>((static_cast<std::int64_t>(now_ms) + GAME_ZONE_MS) / 1000);
    std::tm out{};
    gmtime_r(&seconds, &out);
    return out;
}

// Returns the first town whose gate is this cell, or null. The pointer leads into world.towns, so
// it is good only while that element stays where it is.
const Town* town_at_gate(const WorldState& world, Cell cell)
{
    for (const Town& town : world.towns)
    {
        if (town.gate == cell)
        {
            return &town;
        }
    }
    return nullptr;
}

// Looks at the cell itself and its eight neighbours. The sums are kept in int so that a neighbour
// of column or row 0 becomes -1 and is skipped; cast straight to uint16_t it would wrap to 65535
// and ask about a cell at the far end.
bool next_to_water(const WorldState& world, Cell cell)
{
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int x = cell.x + dx;
            const int y = cell.y + dy;
            if (x >= 0 && y >= 0 && world.map->water({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)}))
            {
                return true;
            }
        }
    }
    return false;
}

// The bots on the cell: [id, name, level] each. The shape is the double's
// own choice; the readers take the GO reply's objects as plain JSON.
json bots_on(const WorldState& world, Cell cell)
{
    json out = json::array();
    for (const Bot& bot : world.bots)
    {
        if (bot.cell == cell)
        {
            out.push_back(json::array({bot.id, bot.name, bot.level}));
        }
    }
    return out;
}

std::string money_row(const Character& character)
{
    // Ungrouped digits after the label's "&nbsp;": the proxy groups them.
    return fmt::format("<table><tr><td>Деньги:</td><td id=\"user_nv\">&nbsp;{}</td></tr></table>", character.money);
}

std::string nick_line(const Character& character)
{
    return fmt::format("<div class=\"nickname\">{}</div>", escape_html(character.nick));
}

std::string ins_hp_call(const Character& character)
{
    return fmt::format("ins_HP({},{},{},{});", character.hp, character.hp_max, character.mp, character.mp_max);
}

// The extra part follows the go value directly, so it must bring its own "&", as in "&pl=3", or be
// empty. The text is inserted as markup, which is why town_page escapes building names before
// passing them.
std::string link(std::string_view go, std::string_view extra, const std::string& code, std::string_view text)
{
    return fmt::format("<a href=\"main.php?get_id=56&act=10&go={}{}&vcode={}\">{}</a>", go, extra, code, text);
}

} // namespace

// Uses the world's own cell numbers, without the map origin that the pages add. The "step:" prefix
// is also what adjacent_cells_json looks for when it drops old codes, so both must change
// together.
std::string step_key(Cell cell)
{
    return fmt::format("step:{},{}", cell.x, cell.y);
}

std::string teleport_key(Cell cell)
{
    return fmt::format("tp:{},{}", cell.x, cell.y);
}

std::string building_key(std::uint16_t pl)
{
    return fmt::format("build:{}", pl);
}

std::string entry_page()
{
    return page(
        "Вход в игру",
        "<form action=\"game.php\" method=\"post\">Имя: <input type=\"text\" name=\"player_nick\">\n"
        "Пароль: <input type=\"password\" name=\"player_password\"><input type=\"submit\" value=\"Войти\"></form>");
}

std::string session_end_page()
{
    return "<html><head><link rel=\"stylesheet\" href=\"error.css\"></head><body>Сеанс работы прерван. "
           "<a href=\"clear.php\">Войти снова</a></body></html>";
}

// The nid is written twice: bare in the FlashPass call, where it has to read as a script literal
// such as a number, and in a hidden field, so that the posted form carries it back along with the
// password.
std::string flash_gate_page(const std::string& nid)
{
    return fmt::format(
        "<html><body><script>FlashPass({}, \"x\");</script> Введите флэш-пароль<form method=\"post\" "
        "action=\"game.php\"><input type=\"hidden\" name=\"nid\" value=\"{}\"><input type=\"password\" "
        "name=\"flcheck\"></form></body></html>",
        nid,
        nid);
}

// Issues one code for each walkable neighbour, at most eight. Calling it changes the character:
// the step codes of the previous call are replaced as a set, so a reply holding an older list no
// longer matches what is stored.
std::string adjacent_cells_json(WorldState& world, Character& character)
{
    // Storing new codes alone would overwrite only the cells that are still neighbours. Erasing
    // the whole prefix first also removes the codes for cells the character has moved away from,
    // and leaves codes of other kinds, such as the buttons, in place.
    std::erase_if(character.codes, [](const auto& entry) { return entry.first.starts_with("step:"); });
    json cells = json::array();
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int x = character.cell.x + dx;
            const int y = character.cell.y + dy;
            if ((dx == 0 && dy == 0) || x < 0 || y < 0)
            {
                continue;
            }
            const Cell cell{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
            if (!world.map->walkable(cell))
            {
                continue;
            }
            const std::string code = world.new_code();
            character.codes[step_key(cell)] = code;
            // The client gets coordinates with the map origin added, while the stored key keeps
            // the plain cell. For cell 5,7 the entry starts with 5 + MAP_X_ORIGIN and 7 +
            // MAP_Y_ORIGIN, but the key is "step:5,7". A handler has to subtract the origin before
            // it looks the code up.
            cells.push_back(json::array({x + MAP_X_ORIGIN, y + MAP_Y_ORIGIN, code}));
        }
    }
    return dump(cells);
}

// Builds [key, caption, code] triples. The first two buttons are unconditional, the others depend
// on what is at or around the character's cell. A new code overwrites the one stored under the
// same key, so after two renders only the later one's code for that button is on record.
std::string map_buttons_json(WorldState& world, Character& character)
{
    json buttons = json::array();
    const std::string info = world.new_code();
    character.codes[std::string(INFO_KEY)] = info;
    buttons.push_back(json::array({INFO_KEY, "Ваш персонаж", info}));
    const std::string inventory = world.new_code();
    character.codes[std::string(INV_KEY)] = inventory;
    buttons.push_back(json::array({INV_KEY, "Инвентарь", inventory}));
    if (next_to_water(world, character.cell))
    {
        const std::string code = world.new_code();
        character.codes["fis"] = code;
        buttons.push_back(json::array({"fis", "Рыбалка", code}));
    }
    // The teleport, the planar gate and the tile building share DEP_KEY, which can hold one code
    // at a time. The else-if chain therefore offers at most one of them, and on a cell that
    // qualifies twice the earlier test wins. The blocks after it use keys of their own and can all
    // appear together.
    if (std::ranges::find(world.teleports, character.cell) != world.teleports.end())
    {
        const std::string code = world.new_code();
        character.codes[std::string(DEP_KEY)] = code;
        buttons.push_back(json::array({DEP_KEY, "Телепорт", code}));
    }
    else if (world.planar_gate == character.cell)
    {
        const std::string code = world.new_code();
        character.codes[std::string(DEP_KEY)] = code;
        buttons.push_back(json::array({DEP_KEY, "Планарные врата", code}));
    }
    else if (const TileBuildingSpot* building = fair::tile_building_at(world, character.cell))
    {
        const std::string code = world.new_code();
        character.codes[std::string(DEP_KEY)] = code;
        buttons.push_back(json::array({DEP_KEY, building->name, code}));
    }
    if (world.quest_giver == character.cell)
    {
        const std::string code = world.new_code();
        character.codes[std::string(fair::QUEST_KEY)] = code;
        buttons.push_back(json::array({fair::QUEST_KEY, "Квесты ярмарки", code}));
    }
    if (std::ranges::find(world.springs, character.cell) != world.springs.end())
    {
        const std::string code = world.new_code();
        character.codes[std::string(DRINK_KEY)] = code;
        buttons.push_back(json::array({DRINK_KEY, "Попить воды", code}));
    }
    if (gathering::grove_at(world, character.cell) != nullptr)
    {
        const std::string code = world.new_code();
        character.codes[std::string(gathering::LOOK_KEY)] = code;
        buttons.push_back(json::array({gathering::LOOK_KEY, "Оглядеться", code}));
    }
    if (std::ranges::find(world.dig_sites, character.cell) != world.dig_sites.end())
    {
        const std::string code = world.new_code();
        character.codes[std::string(DIG_KEY)] = code;
        buttons.push_back(json::array({DIG_KEY, "Копать", code}));
    }
    // The character is told apart from the others by address, so the argument must refer to the
    // element inside world.characters. A copy would find its original on the same cell and count
    // it as company.
    const bool company = std::ranges::any_of(world.characters, [&](const Character& other) {
        return &other != &character && other.place == Place::Map && other.cell == character.cell;
    });
    if (company)
    {
        const std::string code = world.new_code();
        character.codes[std::string(FIG_KEY)] = code;
        buttons.push_back(json::array({FIG_KEY, "Напасть", code}));
    }
    if (const Town* town = town_at_gate(world, character.cell))
    {
        // The code of the town's entry button is the double's own choice.
        const std::string code = world.new_code();
        character.codes[std::string(TOWN_KEY)] = code;
        buttons.push_back(json::array({TOWN_KEY, "Войти: " + town->name, code}));
    }
    return dump(buttons);
}

// Rounds up, so a wait that has not ended never shows as 0: 1 ms left gives 1, 1000 ms gives 1 and
// 1001 ms gives 2. The early return is needed because the times are unsigned, and subtracting a
// later time from an earlier one would wrap to a huge wait.
std::uint64_t cooldown_sec(const Character& character, std::uint64_t now_ms)
{
    if (character.move_ready_ms <= now_ms)
    {
        return 0;
    }
    return (character.move_ready_ms - now_ms + 999) / 1000;
}

// Rendering has side effects. The pending map message is taken out and reset, so it shows on one
// render only, and dump writes it as a quoted literal, which is why the template has no quotes
// around it. Both JSON builders run as arguments of one call, in an order C++ leaves open; they
// may do so because they store codes under different keys.
std::string map_page(WorldState& world, Character& character, std::uint64_t now_ms)
{
    // Both timer ends are whole seconds. With now_ms = 10500 and the next step ready at 12000,
    // wait is 2 and now_s is 10, so the timer reads [0,10,0,12].
    const std::uint64_t wait = cooldown_sec(character, now_ms);
    const std::uint64_t now_s = now_ms / 1000;
    // The hour is in game time and picks the map's look: 6 to 21 gives "day", 22 to 5 gives
    // "night". At 19:00 UTC the game clock already shows 22, so the page says "night".
    const int hour = game_time(now_ms).tm_hour;
    // map[2] is the travel timer, the seconds each step takes (and the step
    // token sent back as "gti"), whether or not the character has rested;
    // map[4] the waiting timer in the transport form [0, now, 0, ready].
    const std::string script = fmt::format(
        "<script>\nvar map = [[{},{}],{},{},\"{}\",[0,{},0,{}],{}];\nvar mapbt = {};\nvar inshp = "
        "[{},{},{},{},0,0];\n"
        "</script>",
        character.cell.x + MAP_X_ORIGIN,
        character.cell.y + MAP_Y_ORIGIN,
        adjacent_cells_json(world, character),
        world.move_cooldown.count(),
        hour >= 6 && hour < 22 ? "day" : "night",
        now_s,
        now_s + wait,
        dump(json(std::exchange(character.map_message, {}))),
        map_buttons_json(world, character),
        character.hp,
        character.hp_max,
        character.mp,
        character.mp_max);
    // The script goes on every map page of a world that has a quest giver, wherever the character
    // stands. The button for it comes from map_buttons_json and appears only on the giver's own
    // cell.
    const std::string quests = world.quest_giver ? std::string(QUEST_DIALOG_SCRIPT) + "\n" : std::string();
    return page("Карта", script + "\n" + quests + nick_line(character) + "\n" + money_row(character));
}

// Answers a step with the new position, the neighbours, the buttons and the cell's objects, joined
// by "@". The neighbours and buttons are fresh, so this reply replaces the codes the earlier map
// page handed out for them. Unlike map_page it leaves the pending map message alone.
std::string go_reply(WorldState& world, Character& character, std::uint64_t now_ms)
{
    const std::string adjacents = adjacent_cells_json(world, character);
    const std::string buttons = map_buttons_json(world, character);
    // The map objects: [text message, seconds until the next step, bots on
    // the cell]; the double's own shape.
    const json objects = json::array(
        {character.tiredness >= 100 ? "Вы слишком устали! Отдохните." : "",
         cooldown_sec(character, now_ms),
         bots_on(world, character.cell)});
    return fmt::format(
        "GO@{}@{}@{}@{}@{}",
        character.cell.x + MAP_X_ORIGIN,
        character.cell.y + MAP_Y_ORIGIN,
        adjacents,
        buttons,
        dump(objects));
}

// Falls back to the town's own list when no quarter has this number, so a town without quarters
// needs no special case. Both branches name existing lists, so the result is a reference into the
// town and must not outlive it. quarter_passages works the same way.
const std::vector<Building>& quarter_buildings(const Town& town, std::uint16_t loc)
{
    const auto it = std::ranges::find(town.quarters, loc, &Quarter::loc);
    return it == town.quarters.end() ? town.buildings : it->buildings;
}

const std::map<std::string, std::uint16_t>& quarter_passages(const Town& town, std::uint16_t loc)
{
    const auto it = std::ranges::find(town.quarters, loc, &Quarter::loc);
    return it == town.quarters.end() ? town.passages : it->passages;
}

std::string passage_key(std::string_view go)
{
    return fmt::format("pass:{}", go);
}

// The character's town index must exist, since at() throws otherwise. Clearing the codes first
// means that links from whatever page came before stop matching once this one is rendered; every
// link the town offers gets a new code below.
std::string town_page(WorldState& world, Character& character)
{
    character.codes.clear();
    const Town& town = world.towns.at(character.town);
    std::string body = fmt::format("<script>{}</script>\n", ins_hp_call(character));
    for (const Building& building : quarter_buildings(town, character.quarter))
    {
        const std::string code = world.new_code();
        character.codes[building_key(building.pl)] = code;
        body += link("build", fmt::format("&pl={}", building.pl), code, escape_html(building.name)) + "\n";
    }
    // The passages sit in an ordered map, so the links come out sorted by their go value and the
    // page is the same from render to render apart from the codes.
    for (const auto& [go, loc] : quarter_passages(town, character.quarter))
    {
        const std::string code = world.new_code();
        character.codes[passage_key(go)] = code;
        body += link(go, "", code, fmt::format("Квартал {}", loc)) + "\n";
    }
    // The way out of the city exists only in quarter 1. From any other quarter no gate code is
    // stored, so the character has to take a passage back first.
    if (character.quarter == 1)
    {
        const std::string gate = world.new_code();
        character.codes[std::string(GATE_KEY)] = gate;
        body += link("gate", "", gate, "Выйти из города") + "\n";
    }
    body += fmt::format("<img src=\"cities/{}/loc{}.png\">\n", town.folder, character.quarter);
    body += nick_line(character) + "\n" + money_row(character);
    return page(town.name, body);
}

// A building number that is not in the quarter's list does not fail: the page is drawn with a
// general caption instead of a name. The only code left afterwards is the one for going out,
// printed both in objActions and in the link, so either way of leaving sends the same value.
std::string building_page(WorldState& world, Character& character)
{
    character.codes.clear();
    const Town& town = world.towns.at(character.town);
    const auto& buildings = quarter_buildings(town, character.quarter);
    const auto it = std::ranges::find(buildings, character.building, &Building::pl);
    const std::string name = it == buildings.end() ? std::string("Здание") : it->name;
    const std::string up = world.new_code();
    character.codes[std::string(UP_KEY)] = up;
    // Readers go by position here: the number is at index 0, the name at index 8 and a tag such as
    // "b3" for building 3 at index 9. The zeros hold the places between, so adding or dropping one
    // would shift the name.
    const json build =
        json::array({character.building, 0, 0, 0, 0, 0, 0, 0, name, fmt::format("b{}", character.building)});
    const std::string script = fmt::format(
        "<script>\nvar build = {};\nvar buttons = {{\"up\": \"Выйти\"}};\nvar objActions = {{\"up\": \"{}\"}};\n{}\n"
        "</script>",
        dump(build),
        up,
        ins_hp_call(character));
    return page(name, script + "\n" + link("up", "", up, "Выйти") + "\n" + nick_line(character));
}

// fmt prints a uint8_t as a number and not as a character, so island 3 gives "sp:3".
std::string planar_key(std::uint8_t island)
{
    return fmt::format("sp:{}", island);
}

// Lists every island, but one without time left in its window gets an empty code and no entry in
// character.codes. Its row would read [2, 0, 0, name, ""]: the client still sees the island, while
// there is nothing stored that a request for it could match.
std::string planar_page(WorldState& world, Character& character)
{
    character.codes.clear();
    json menu = json::array();
    for (const Island& island : world.islands)
    {
        std::string code;
        if (island.window_secs > 0)
        {
            code = world.new_code();
            character.codes[planar_key(island.id)] = code;
        }
        menu.push_back(json::array({island.id, 0, island.window_secs, island.name, code}));
    }
    const std::string up = world.new_code();
    character.codes[std::string(UP_KEY)] = up;
    const std::string name = "Планарные врата";
    const json build = json::array({0, 0, 0, 0, 0, 0, 0, 0, name, "planar"});
    const std::string script = fmt::format(
        "<script>\nvar build = {};\nvar telep = {};\nvar buttons = {{\"up\": \"Выйти\"}};\n"
        "var objActions = {{\"up\": \"{}\"}};\n{}\n</script>",
        dump(build),
        dump(menu),
        up,
        ins_hp_call(character));
    return page(name, script + "\n" + link("up", "", up, "Выйти") + "\n" + nick_line(character));
}

// The cell the character stands on is left out, so no code exists for a jump to the same place. In
// each row the first two numbers carry the map origin, while the caption and the stored key use
// the plain cell.
std::string teleport_page(WorldState& world, Character& character)
{
    character.codes.clear();
    json menu = json::array();
    for (const Cell& cell : world.teleports)
    {
        if (cell == character.cell)
        {
            continue;
        }
        const std::string code = world.new_code();
        character.codes[teleport_key(cell)] = code;
        menu.push_back(json::array(
            {cell.x + MAP_X_ORIGIN,
             cell.y + MAP_Y_ORIGIN,
             fmt::format("Телепорт {}-{}", cell.x, cell.y),
             world.teleport_cost,
             code}));
    }
    const std::string up = world.new_code();
    character.codes[std::string(UP_KEY)] = up;
    const std::string script =
        fmt::format("<script>\nvar telep = {};\n{}\n</script>", dump(menu), ins_hp_call(character));
    return page("Телепорт", script + "\n" + link("up", "", up, "Выйти") + "\n" + nick_line(character));
}

// The prefix keeps the codes of one item apart. An item with uid 7 can hold "eq:7", "del:7" and
// "transfer:7" at the same time, and each of them is checked and replaced on its own. The other
// uid keys follow the same pattern.
std::string equip_key(std::uint64_t uid)
{
    return fmt::format("eq:{}", uid);
}

std::string complect_key(std::uint64_t uid)
{
    return fmt::format("cpl:{}", uid);
}

namespace
{

// The doll has 13 positions, and the order is shared by DOLL_SLOTS, DOLL_EMPTY, the two strings
// built from them and the v0 to v12 list in inventory_page. Changing the count or the order means
// changing all of these.
constexpr std::size_t DOLL_SIZE = 13;
// Each name is compared with an item's worn_slot. Positions 3 to 6 and 9 have no name because they
// are not filled by a worn item: doll_item takes them from the belt flag, the three belt cells and
// the pocket.
constexpr std::array<std::string_view, DOLL_SIZE> DOLL_SLOTS = {
    "Голова",
    "Шея",
    "Оружие",
    "",
    "",
    "",
    "",
    "Кольцо",
    "Браслет",
    "",
    "Тело",
    "Ноги",
    "Вторая рука",
};
constexpr std::array<std::string_view, DOLL_SIZE> DOLL_EMPTY = {
    "sl_head:x",
    "sl_neck:x",
    "sl_w:x",
    "sl_belt:x",
    "sl_b1:x",
    "sl_b2:x",
    "sl_b3:x",
    "sl_r:x",
    "sl_l:x",
    "sl_p:x",
    "sl_x:x",
    "sl_y:x",
    "sl_sh:x",
};

const Item* worn_at(const Character& character, std::size_t position)
{
    // An unworn item has an empty worn_slot. Without this check a position that has no name would
    // match the first such item in the inventory and show it as worn.
    if (DOLL_SLOTS.at(position).empty())
    {
        return nullptr;
    }
    for (const Item& item : character.inventory)
    {
        if (item.worn_slot == DOLL_SLOTS.at(position))
        {
            return &item;
        }
    }
    return nullptr;
}

// What the doll shows at a position: a worn item's name, the belt, a belt
// cell or the pocket; empty when free.
std::string doll_item(const Character& character, std::size_t position)
{
    if (position == 3)
    {
        return character.belt_worn ? std::string("Пояс") : std::string();
    }
    // Positions 4, 5 and 6 are the belt cells 0, 1 and 2, so position 5 reads belt.at(1). They are
    // filled from the belt cells whether or not belt_worn is set.
    if (position >= 4 && position <= 6)
    {
        return character.belt.at(position - 4);
    }
    if (position == 9)
    {
        return character.pocket;
    }
    const Item* item = worn_at(character, position);
    return item != nullptr ? item->name : std::string();
}

} // namespace

// Joins the 13 positions with "@", none before the first. A free head position gives "sl_head:x",
// and one holding an item named Cap gives "i.gif:Cap:1". Every position writes something, so the
// reader can count on the number of parts.
std::string doll_names(const Character& character)
{
    std::string out;
    for (std::size_t i = 0; i < DOLL_SIZE; ++i)
    {
        const std::string item = doll_item(character, i);
        out += (i == 0 ? "" : "@") + (item.empty() ? std::string(DOLL_EMPTY.at(i)) : "i.gif:" + item + ":1");
    }
    return out;
}

// Runs in step with doll_names, so part N of both strings is the same position. The belt, its
// cells and the pocket give "0" here even when doll_names shows something there, because worn_at
// finds no item for them.
std::string doll_uids(const Character& character)
{
    std::string out;
    for (std::size_t i = 0; i < DOLL_SIZE; ++i)
    {
        const Item* item = worn_at(character, i);
        out += (i == 0 ? "" : "@") + (item != nullptr ? std::to_string(item->uid) : std::string("0"));
    }
    return out;
}

std::string use_key(std::uint64_t uid)
{
    return fmt::format("use:{}", uid);
}

std::string delete_key(std::uint64_t uid)
{
    return fmt::format("del:{}", uid);
}

std::string transfer_key(std::uint64_t uid)
{
    return fmt::format("transfer:{}", uid);
}

std::string post_key(std::uint64_t uid)
{
    return fmt::format("post:{}", uid);
}

std::string treasury_key(std::uint64_t uid)
{
    return fmt::format("treasury:{}", uid);
}

namespace
{

// The game's form encoding: windows-1251 bytes, "+" for a blank.
std::string form_encode(std::string_view text)
{
    std::string out;
    for (const char c : common::cp1251::encode(text))
    {
        // Character functions such as isalnum need a value in the unsigned char range, and
        // windows-1251 letters would be negative in a signed char. The 0x80 limit keeps a locale
        // from counting those letters as alphanumeric. So the text "А 1" with a Cyrillic А becomes
        // "%C0+1".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80)
        {
            out.push_back(c);
        }
        else if (c == ' ')
        {
            out.push_back('+');
        }
        else
        {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

constexpr std::uint16_t QUEST_ITEMS_TAB = 60;
// The im values 1 to 5, both ends included, make inventory_page show the amount form of
// resource_tab. Any other value, 0 included, leads to the ordinary item table.
constexpr std::uint16_t FIRST_RESOURCE_TAB = 1;
constexpr std::uint16_t LAST_RESOURCE_TAB = 5;

// A resource tab: one amount form, a row per resource carried, its stock
// cell and its "use_<id>" field holding the whole units.
std::string resource_tab(WorldState& world, const Character& character, std::uint16_t im)
{
    std::string form = fmt::format(
        "<form id=\"FRES\" action=\"main.php\" method=\"GET\">\n"
        "<input type=\"hidden\" name=\"get_id\" value=\"6\">\n"
        "<input type=\"hidden\" name=\"rtype\" value=\"{}\">\n"
        "<input type=\"hidden\" name=\"vcode\" value=\"{}\">\n<table>\n",
        im,
        world.new_code());
    for (const Item& item : character.inventory)
    {
        // A row needs a matching tab, a resource id, because the field name "use_<id>" is made
        // from it, and some stock. Worn items are left out, as they are in the ordinary list.
        if (item.im != im || item.res_id == 0 || item.count == 0 || !item.worn_slot.empty())
        {
            continue;
        }
        form += fmt::format(
            "<tr><td>Ресурс</td><td>{}</td><td><input name=\"use_{}\" value=\"{}\"> <B>{}</B></td></tr>\n",
            item.count,
            item.res_id,
            item.count,
            escape_html(item.name));
    }
    return form + "</table>\n</FORM>";
}

} // namespace

std::string inventory_page(WorldState& world, Character& character)
{
    character.codes.clear();
    const std::string& view = character.inventory_view;
    std::uint16_t tab = 0;
    std::uint16_t im = 0;
    // The view is the query that was last chosen. "wca=4" gives tab 4 and im 0, "im=3" gives tab 0
    // and im 3, and anything else leaves both at 0, which is the first tab. std::stoi throws when
    // no digits follow the "=", so whoever stores the view must make sure that they do.
    if (view.starts_with("wca="))
    {
        tab = static_cast<std::uint16_t>(std::stoi(view.substr(4)));
    }
    else if (view.starts_with("im="))
    {
        im = static_cast<std::uint16_t>(std::stoi(view.substr(3)));
    }
    std::string body = fmt::format(
        // The game's own script draws the doll; the stand-in only keeps the call from failing.
        "<script>\nvar slots_inv = window.slots_inv || function () {{}};\n"
        "var inshp = [{}, {}, {}, {}];\nslots_inv(\"a\", \"b\", \"{}\", \"{}\", "
        "\"v0@v1@v2@v3@v4@v5@v6@v7@v8@v9@v10@v11@v12\");\n</script>\n",
        character.hp,
        character.hp_max,
        character.mp,
        character.mp_max,
        doll_names(character),
        doll_uids(character));
    body += "<img src=\"gameplay/invent/bg.gif\">\n";
    // Both tab links on the wearable-like views; a special view ("im=N",
    // N not 0) links back to the first only.
    const bool special = view.starts_with("im=") && view != "im=0";
    body += "<a href=\"main.php?im=0\">Вещи</a>\n";
    if (!special)
    {
        body += "<a href=\"main.php?wfo=1\">Одежда</a>\n";
    }
    const std::string ret = world.new_code();
    character.codes[std::string(RET_KEY)] = ret;
    body += fmt::format(
        "<input type=button value=\"Вернуться\" onclick=\"location='main.php?get_id=56&act=10&go=ret&vcode={}'\">\n",
        ret);
    for (const Complect& set : character.complects)
    {
        const std::string code = world.new_code();
        character.codes[complect_key(set.uid)] = code;
        body += fmt::format(
            "<span onclick='compl_view(\"{}\",\"{}\",\"{}\")'>{}</span>\n",
            escape_html(set.name),
            set.uid,
            code,
            escape_html(set.name));
    }
    // The notice is shown once and then cleared. This happens before the resource tabs return, so
    // it is not held back when the character has one of those open.
    if (!character.inventory_notice.empty())
    {
        body += fmt::format("<div id=transfer>{}</div>\n", escape_html(character.inventory_notice));
        character.inventory_notice.clear();
    }
    body += fmt::format("Масса Вашего инвентаря: {}/{}<br>\n", character.mass, character.mass_max);
    // Everything above is common to both kinds of tab. A resource tab ends here with its own form
    // and never reaches the per-item codes further down.
    if (im >= FIRST_RESOURCE_TAB && im <= LAST_RESOURCE_TAB)
    {
        return page("Инвентарь", body + resource_tab(world, character, im));
    }
    // The list's head row and the name in "font.nickname > b" are what the
    // inventory overlay reads.
    body += "<table>\n<tr><td></td><td>Масса</td></tr>\n";
    for (const Item& item : character.inventory)
    {
        if (!item.worn_slot.empty() || item.tab != tab || item.im != im || item.count == 0)
        {
            continue;
        }
        std::string action;
        // An item gets exactly one main action, and the order of the tests decides which. An item
        // with a kit value other than 255 that is also usable shows only the doctorform button.
        // The first five branches store their code under use_key; the last one, for items that can
        // be put on, uses equip_key.
        if (item.kit != 255)
        {
            const std::string code = world.new_code();
            character.codes[use_key(item.uid)] = code;
            action = fmt::format(
                "<input type=button value=\"Лечить\" onclick=\"doctorform('{}','{}','0','{}','0')\">",
                item.uid,
                code,
                item.kit);
        }
        else if (item.w28 != 0)
        {
            const std::string code = world.new_code();
            character.codes[use_key(item.uid)] = code;
            action = fmt::format(
                "<span onclick=\"w28_form('{}','{}','{}','sol{}')\">Применить</span>",
                code,
                item.uid,
                item.w28,
                item.uid);
        }
        else if (item.magicreform)
        {
            const std::string code = world.new_code();
            character.codes[use_key(item.uid)] = code;
            action = fmt::format(
                "<span onclick=\"magicreform('{}','0','{}','{}')\">Использовать</span>",
                item.uid,
                escape_html(item.name),
                code);
        }
        else if (item.island != 0)
        {
            const std::string code = world.new_code();
            character.codes[use_key(item.uid)] = code;
            action = fmt::format(
                "<a href=\"main.php?get_id=43&act=33&subid={}&uid={}&vcode={}\">Использовать</a>",
                item.island,
                item.uid,
                code);
        }
        else if (item.usable)
        {
            const std::string code = world.new_code();
            character.codes[use_key(item.uid)] = code;
            action = fmt::format(
                "<input type=button value=\"Использовать\" onclick=\"if (confirm('Использовать {}?')) "
                "location='main.php?get_id=43&amp;act=1&amp;uid={}&amp;vcode={}'\">",
                escape_html(item.name),
                item.uid,
                code);
        }
        else
        {
            const std::string code = world.new_code();
            character.codes[equip_key(item.uid)] = code;
            action = fmt::format(
                "<a href=\"main.php?get_id=57&amp;uid={}&amp;s=1&amp;vcode={}\">Надеть</a>",
                item.uid,
                code);
        }
        {
            // Beside its main action every listed item gets a code for throwing it away and one
            // for handing it over. They are separate values under separate keys, so the code of
            // one link does not match another action on the same item.
            const std::string del = world.new_code();
            character.codes[delete_key(item.uid)] = del;
            const std::string give = world.new_code();
            character.codes[transfer_key(item.uid)] = give;
            // The quest items tab names the item in its delete link.
            const std::string named = item.tab == QUEST_ITEMS_TAB ? "&wn=" + form_encode(item.name) : std::string();
            action += fmt::format(
                " <a href=\"main.php?get_id=50&uid={}&vcode={}{}\">Выбросить</a>"
                " <span onclick=\"transferform('{}','0','{}','{}','0','1','wc','wm','{}')\">Передать</span>",
                item.uid,
                del,
                named,
                item.uid,
                escape_html(item.name),
                give,
                item.count);
        }
        // Nothing is shown when both numbers are 0. If the maximum is lower than the current
        // value, the current value stands in for it, so durability 10 with no maximum set reads
        // 10/10 and not 10/0.
        const std::string durability = item.durability == 0 && item.durability_max == 0
                                           ? std::string()
                                           : fmt::format(
                                                 " Долговечность: <b>{}/{}</b>",
                                                 item.durability,
                                                 std::max(item.durability, item.durability_max));
        body += fmt::format(
            "<tr><td>{}</td>\n<td><font class=nickname><b>{}{}</b></font>{}</td></tr>\n",
            action,
            escape_html(item.name),
            item.count > 1 ? fmt::format(" (x{})", item.count) : std::string(),
            durability);
    }
    body += "</table>";
    return page("Инвентарь", body);
}

// Adds its code to those already stored and clears nothing, so the codes of the page the character
// came from still match. Without the berserker flag the table is simply empty.
std::string abilities_page(WorldState& world, Character& character)
{
    std::string body = "<b>Дополнительные возможности персонажа</b>\n<table>\n";
    if (character.berserker)
    {
        const std::string code = world.new_code();
        character.codes[std::string(ABILITY_KEY)] = code;
        body += fmt::format(
            "<tr><td>БЕРСЕРКЕР</td><td><a href=\"#\" onclick=\"abil_1('{}')\">Использовать</a></td></tr>\n",
            code);
    }
    return page("Возможности", body + "</table>");
}

// Gives each unworn item that has stock a form and a code of its own, so the uid and the code sent
// back belong together. The existing codes stay, as in abilities_page.
std::string post_office_page(WorldState& world, Character& character)
{
    std::string body = "<b>Почта</b>\n";
    for (const Item& item : character.inventory)
    {
        if (!item.worn_slot.empty() || item.count == 0)
        {
            continue;
        }
        const std::string code = world.new_code();
        character.codes[post_key(item.uid)] = code;
        body += fmt::format(
            "<form action=main.php method=get><input type=hidden name=post_action value=7>"
            "<input type=hidden name=itm value={}><input type=hidden name=vcode value={}>"
            "<input type=submit value=\"Отправить\"> {}</form>\n",
            item.uid,
            code,
            escape_html(item.name));
    }
    return page("Почта", body);
}

// Lists three groups: items of the treasury with a link to take them, names of items that are out,
// which carry no uid and no code, and the character's own unworn items with a link to give them.
std::string treasury_page(WorldState& world, Character& character)
{
    std::string body = "<b>Казна клана</b> <a href=\"main.php?useaction=clan-action&addid=3\">Вещи</a>\n<table>\n";
    for (const Item& item : world.treasury)
    {
        const std::string code = world.new_code();
        character.codes[treasury_key(item.uid)] = code;
        body += fmt::format(
            "<tr><td><font class=nickname><b>{}</b></font></td>"
            "<td><a href=\"main.php?get_id=29&useaction=clan-action&addid=3&uid={}&vcode={}\">Взять</a></td></tr>\n",
            escape_html(item.name),
            item.uid,
            code);
    }
    for (const std::string& name : world.treasury_held)
    {
        body +=
            fmt::format("<tr><td><font class=nickname><b>{}</b></font></td><td>занят</td></tr>\n", escape_html(name));
    }
    for (const Item& item : character.inventory)
    {
        if (!item.worn_slot.empty() || item.count == 0)
        {
            continue;
        }
        // Giving and taking share treasury_key and differ only in the link. A uid must therefore
        // not be in the treasury and in the inventory at once, or this code would overwrite the
        // one printed in the take link above.
        const std::string code = world.new_code();
        character.codes[treasury_key(item.uid)] = code;
        body += fmt::format(
            "<tr><td><font class=nickname><b>{}</b></font></td>"
            "<td><a href=\"main.php?get_id=18&useaction=clan-action&addid=3&uid={}&act=2&vcode={}\">Пожертвовать</a>"
            "</td></tr>\n",
            escape_html(item.name),
            item.uid,
            code);
    }
    return page("Казна", body + "</table>");
}

// An open inventory comes before the place, so the character can look into it anywhere and gets
// the same place back when it is closed. The map case leaves the switch and meets the common
// return, which gives every path a result.
std::string current_page(WorldState& world, Character& character, std::uint64_t now_ms)
{
    if (character.in_inventory)
    {
        return inventory_page(world, character);
    }
    switch (character.place)
    {
        case Place::Town:
            return town_page(world, character);
        case Place::Building:
            return building_page(world, character);
        case Place::Teleport:
            return teleport_page(world, character);
        case Place::Planar:
            return planar_page(world, character);
        case Place::TileBuilding:
            return fair::tile_building_page(world, character);
        case Place::Mine:
            return mine::mine_page(world, character, nick_line(character));
        case Place::Map:
            break;
    }
    return map_page(world, character, now_ms);
}

// The free code comes first in the actions array and the paid one second. The jackpot is quoted
// and so reaches the script as a string, while the two flags are written as bare booleans.
std::string slot_machine_page(const SlotMachineState& machine)
{
    return fmt::format(
        "<html><body>\n<canvas id=roulette></canvas>\n<script>var actions = ['{}', '{}'];\n"
        "var r = new Roulette(cv, '{}', {}, {});</script>\n"
        "<a href=\"https://forum.vivovir.ru/?mselect=10\">Форум</a>\n</body></html>\n",
        machine.free_vcode,
        machine.paid_vcode,
        machine.jackpot,
        machine.free_available ? "true" : "false",
        machine.enabled ? "true" : "false");
}

// Any action other than "1dnv" is treated as the free spin. The code is checked before the
// balance, so a wrong code uses up neither the free spin nor a paid one.
std::string roulette_reply(SlotMachineState& machine, std::string_view action, std::string_view vcode)
{
    // Recorded before any check, so refused attempts count too. That moves the win pattern: after
    // one attempt with a wrong code the next valid spin is number 2 and wins.
    machine.spins.emplace_back(std::string(action), std::string(vcode));
    machine.spin_times.push_back(std::chrono::steady_clock::now());
    const bool paid = action == "1dnv";
    if ((paid && vcode != machine.paid_vcode) || (!paid && vcode != machine.free_vcode))
    {
        return "ERR@Неверный код";
    }
    if (!paid)
    {
        if (!machine.free_available)
        {
            return "ERR@Бесплатный спин уже использован";
        }
        machine.free_available = false;
    }
    else
    {
        if (!machine.enabled || machine.paid_left == 0)
        {
            return "ERR@Недостаточно DNV";
        }
        // The check above has ruled out 0, so the count cannot drop below it. Using the last paid
        // spin switches the machine off at once: going from 1 to 0, this reply is still "OK", but
        // its last field is already 0.
        machine.paid_left -= 1;
        machine.enabled = machine.paid_left > 0;
    }
    const std::size_t n = machine.spins.size();
    // Every second spin wins 1 NV.
    const bool win = n % 2 == 0;
    // For spin 2 with the machine still enabled the reply is "OK@Спин 2: выигрыш 1
    // NV@2@3@4@1@1@x@" followed by the jackpot, "@" and 1. The three digits are only the spin
    // number and the next two, modulo 10, so spin 9 gives 9, 0 and 1; they do not depend on the
    // win.
    return fmt::format(
        "OK@Спин {}: {}@{}@{}@{}@{}@{}@x@{}@{}",
        n,
        win ? "выигрыш 1 NV" : "ничего",
        n % 10,
        (n + 1) % 10,
        (n + 2) % 10,
        win ? "1" : "0",
        win ? "1" : "0",
        machine.jackpot,
        machine.enabled ? "1" : "0");
}

// Clears the codes and leaves two, for the inventory and for going back, so the map or town links
// shown before stop matching once this page is opened. Tiredness is shown as it is here, while
// info_card turns it round.
std::string info_page(WorldState& world, Character& character)
{
    character.codes.clear();
    json effects = json::array();
    for (const Effect& effect : character.effects)
    {
        effects.push_back(json::array({effect.code, effect.left_sec}));
    }
    json allows = json::array();
    for (const auto& [island, seconds] : character.island_allowances)
    {
        allows.push_back(json::array({island, seconds}));
    }
    const std::string inventory = world.new_code();
    character.codes[std::string(INV_KEY)] = inventory;
    const std::string back = world.new_code();
    character.codes[std::string(RET_KEY)] = back;
    return fmt::format(
        "<html><body>\n{}\n<script>{}\neffects_view('EffePl', {});\nallows_view({});</script>\n"
        "<table><tr><td>Усталость: <b>{}</b>%</td></tr></table>\n"
        "<input type=button value=\"Инвентарь\" onclick=\"location='main.php?get_id=56&act=10&go=inv&vcode={}'\">\n"
        "<input type=button value=\"Вернуться\" onclick=\"location='main.php?get_id=56&act=10&go=ret&vcode={}'\">\n"
        "<a href=\"https://forum.vivovir.ru/?mselect=10\">Форум</a>\n</body></html>\n",
        nick_line(character),
        ins_hp_call(character),
        dump(effects),
        dump(allows),
        static_cast<int>(character.tiredness),
        inventory,
        back);
}

// Writes one line per section, each starting with its number, in the order 1, 4, 3, 2. Only the
// first is optional. The others are written even when they hold nothing, so a character without
// effects ends with a bare "2|". Nothing is changed and no codes are issued.
std::string info_card(const WorldState& world, const Character& character, bool slots)
{
    std::string out;
    if (slots)
    {
        out += "1|" + doll_names(character) + "\n";
    }
    // The last field is what is left of 100 after tiredness: 30 gives 70. Tiredness may go above
    // 100, and the min holds the result at 0 then, where it would otherwise turn negative.
    out += fmt::format(
        "4|{}|{}|{}|{}|{}\n",
        character.hp,
        character.hp_max,
        character.mp,
        character.mp_max,
        100 - std::min<int>(character.tiredness, 100));
    // A location set on the card wins over the real one. Otherwise the map and the planar gate
    // share one caption and every other place takes the town's name, which needs a valid town
    // index.
    std::string location = character.card_location;
    if (location.empty())
    {
        location = character.place == Place::Map || character.place == Place::Planar
                       ? std::string("Карта")
                       : world.towns.at(character.town).name;
    }
    // The fight part brings its own "|", so a character without a fight has no such field at all
    // instead of an empty one at the end of the line.
    out += fmt::format(
        "3|{}|{}|{}|x|{}|{}|||||||{}|{}{}\n",
        character.nick,
        character.level,
        character.align,
        character.clan_sign,
        character.clan_name,
        // Online while a session is live.
        character.session.empty() ? "" : "1",
        location,
        character.card_fight.empty() ? "" : "|" + character.card_fight);
    std::string effects;
    // Effects are joined by "@", and the time left is written as hours, minutes and seconds with
    // only the last two padded. 3725 seconds gives 1:02:05. Hours are not cut at 24, so a day and
    // a half reads 36:00:00.
    for (const Effect& effect : character.effects)
    {
        effects += fmt::format(
            "{}{}.{}.{}.{}:{:02}:{:02}",
            effects.empty() ? "" : "@",
            effect.code,
            effect.name,
            effect.size,
            effect.left_sec / 3600,
            effect.left_sec / 60 % 60,
            effect.left_sec % 60);
    }
    out += "2|" + effects + "\n";
    return out;
}

// Pages count from 1. Page 0 of a known fight returns just the opening entry with the start time
// and kind, and an unknown fight gets a script with zero pages and an empty log instead of an
// error.
std::string fight_log_page(const WorldState& world, std::string_view fid, std::uint32_t page)
{
    const FightLog* fight = world.fight(fid);
    if (fight == nullptr)
    {
        return "<html><body><script>var params = [0, 0, \"\", 1];\nvar logs = [];\n</script></body></html>";
    }
    std::string logs = fmt::format("[{}, {}]", fight->started_at, fight->kind);
    // A page size of 0 is read as 1; with 0 no page would ever show an entry.
    const std::size_t size = std::max<std::size_t>(fight->page_size, 1);
    if (page >= 1)
    {
        // With 45 entries and a size of 20, page 3 starts at 40 and holds 5, and page 4 starts at
        // 60 and holds none. The comparison has to come before the subtraction, which is unsigned
        // and would wrap for a page past the end.
        const std::size_t first = static_cast<std::size_t>(page - 1) * size;
        std::size_t count = first < fight->entries.size() ? std::min(size, fight->entries.size() - first) : 0;
        // A short page can only lose entries, since the smaller count is used. The start of the
        // next page still follows from the full size, so the entries cut off here do not move on
        // to it.
        if (auto cut = fight->short_pages.find(page); cut != fight->short_pages.end())
        {
            count = std::min(count, cut->second);
        }
        for (std::size_t k = 0; k < count; ++k)
        {
            // This is the library's own dump with its strict default, not the helper at the top,
            // so an entry with invalid UTF-8 throws here instead of being repaired.
            logs += ", " + nlohmann::json(fight->entries[first + k]).dump();
        }
    }
    return fmt::format(
        "<html><head><title>Лог боя</title></head><body>\n<script>\n"
        "var params = [{}, 0, {}, {}];\nvar logs = [{}];\nvar lives_g1 = {};\nvar lives_g2 = {};\n"
        "</script></body></html>",
        fight->pages(),
        nlohmann::json(fight->fid).dump(),
        page,
        logs,
        fight->g1,
        fight->g2);
}

namespace
{

// The effects' traumas as the player list writes them: "Легкая травма,Боевая травма".
std::string trauma_text(const Character& character)
{
    std::string out;
    for (const Effect& effect : character.effects)
    {
        // Other effects are passed over, and a character with none in this range gets "0" so that
        // the field is never blank.
        if (effect.code >= 1 && effect.code <= 4)
        {
            out += out.empty() ? effect.name : "," + effect.name;
        }
    }
    return out.empty() ? "0" : out;
}

// The player list's clan field, "<sign>;<name>", and its alignment field,
// "<picture>;<name>"; "0" for none.
std::string clan_field(const Character& character)
{
    return character.clan_sign.empty() ? std::string("0") : character.clan_sign + ";" + character.clan_name;
}

std::string faction_field(const Character& character)
{
    static constexpr std::array<std::string_view, 4> NAMES{"Дети Тьмы", "Дети Света", "Дети Сумерек", "Дети Хаоса"};
    // The names are stored from index 0 and alignments count from 1, so alignment 2 gives
    // "align2.gif;Дети Света". The test keeps 0 and anything above 4 from reaching at(), which
    // would throw.
    if (character.align < 1 || character.align > NAMES.size())
    {
        return "0";
    }
    return fmt::format("align{}.gif;{}", character.align, NAMES.at(character.align - 1));
}

} // namespace

// On the map and at the planar gate only the cell matters; elsewhere the cell is ignored and town,
// quarter and building must all agree. The building number counts even for two characters who are
// both at Place::Town.
bool same_place(const Character& a, const Character& b)
{
    if (a.place != b.place)
    {
        return false;
    }
    if (a.place == Place::Map || a.place == Place::Planar)
    {
        return a.cell == b.cell;
    }
    return a.town == b.town && a.quarter == b.quarter && a.building == b.building;
}

// Shows who shares the character's place. Only characters with a live session count, and the
// viewer is in the list too unless hidden, since nothing leaves them out.
std::string userlist_page(const WorldState& world, const Character& character)
{
    const std::string location = character.place == Place::Map || character.place == Place::Planar
                                     ? std::string("Карта")
                                     : world.towns.at(character.town).name;
    std::vector<std::string> entries;
    std::size_t online = 0;
    // Hidden characters are counted, not listed.
    std::uint32_t hidden = 0;
    for (const Character& other : world.characters)
    {
        if (other.session.empty())
        {
            continue;
        }
        ++online;
        if (same_place(other, character) && other.invisible)
        {
            ++hidden;
        }
        else if (same_place(other, character))
        {
            // The nick fills the first two fields. A level 5 character named N without clan,
            // trauma or alignment gives "N:N:5:0:0:0:0:0:0". The quotes around the entry matter:
            // several traumas are joined by commas, which would otherwise split the array.
            entries.push_back(fmt::format(
                "\"{0}:{0}:{1}:{2}:0:0:{3}:0:{4}\"",
                other.nick,
                other.level,
                clan_field(other),
                trauma_text(other),
                faction_field(other)));
        }
    }
    std::string list;
    for (const std::string& entry : entries)
    {
        list += list.empty() ? entry : "," + entry;
    }
    std::uint32_t invisible = world.userlist_invisible + hidden;
    if (character.place == Place::Map)
    {
        for (const auto& [cell, count] : world.userlist_invisible_at)
        {
            if (cell == character.cell)
            {
                invisible += count;
            }
        }
    }
    // Hidden characters are part of both online and invisible, so they are taken off once in the
    // total. With 3 online, one of them listed here and one hidden here, and userlist_invisible at
    // 2, invisible is 3, the place shows 1 + 3 = 4 and the total is 3 + 3 - 1 = 5.
    return fmt::format(
        "<html><body><b>{}</b> [{}]<br><script>var ChatListU = new Array({});</script>"
        "<div>Всего [{}]</div></body></html>",
        location,
        entries.size() + invisible,
        list,
        online + invisible - hidden);
}

// The month goes in as it is because tm_mon and the JavaScript Date both count months from 0,
// while the year needs 1900 added. The values are game time, so the browser's clock starts from
// Moscow time.
std::string chat_buttons(std::uint64_t now_ms)
{
    const std::tm t = game_time(now_ms);
    return fmt::format(
        "<html><body><script>var serverDate = new Date({}, {}, {}, {}, {}, {});</script>"
        "<img src=\"i/heal.gif\" title=\"Лечение\" onclick=\"use_action('heal');\">"
        "<img src=\"i/clear.gif\" alt=\"Очистить\" onclick=\"clr_chat()\"></body></html>",
        t.tm_year + 1900,
        t.tm_mon,
        t.tm_mday,
        t.tm_hour,
        t.tm_min,
        t.tm_sec);
}

// Sends the posts from index from onwards; an index at or past the end sends none. The directive
// is placed after them as plain script, so it must be valid script or empty.
std::string chat_script(const std::vector<ChatPost>& chat, std::size_t from, const std::string& directive)
{
    std::string out = "<html><body><script>\n";
    for (std::size_t i = from; i < chat.size(); ++i)
    {
        out += "add_msg('";
        for (const char c : chat[i].html)
        {
            // The markup stands inside a single-quoted script string, so a quote would end it and
            // a backslash would swallow the next character. Escaping both in one pass means the
            // added backslashes are not escaped again: it's becomes it\'s.
            if (c == '\\' || c == '\'')
            {
                out += '\\';
            }
            out += c;
        }
        out += "');\n";
    }
    // Uses the last post of the whole chat, not of the part just sent, so the mark is repeated
    // even when there was nothing new. An empty chat has no last post to ask for.
    if (!chat.empty())
    {
        out += fmt::format("set_lmid({});\n", chat.back().id);
    }
    out += directive;
    out += "\n</script></body></html>";
    return out;
}

namespace
{

// Leaves double quotes as they are, unlike escape_html. The result is used as text between tags
// and never inside an attribute, where a quote would matter.
std::string chat_text_escaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text)
    {
        switch (c)
        {
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '&':
                escaped += "&amp;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

} // namespace

// Only the message text is escaped; the rest is markup, so the result must not be escaped again as
// a whole. The time is game time with two digits in each part, such as 09:05:03.
std::string own_chat_line(const Character& character, std::string_view text, std::uint64_t now_ms)
{
    const std::tm t = game_time(now_ms);
    return fmt::format(
        "<font class=chattime>{:02}:{:02}:{:02}</font> <SPAN>{}</SPAN>: <font color=black>{}</font>",
        t.tm_hour,
        t.tm_min,
        t.tm_sec,
        character.nick,
        chat_text_escaped(text));
}

std::string system_chat_line(std::string_view text, std::uint64_t now_ms)
{
    const std::tm t = game_time(now_ms);
    return fmt::format(
        "<font class=chattime>{:02}:{:02}:{:02}</font> {}",
        t.tm_hour,
        t.tm_min,
        t.tm_sec,
        chat_text_escaped(text));
}

// Puts the form in front of the last closing body tag, so it lands at the end of the visible page
// even if the same text occurs earlier, for instance in a script. A reply without that tag gets
// the form appended, so it is never lost.
std::string with_captcha(std::string page)
{
    const std::string captcha =
        "<form><img src=\"/modules/code/code.php?r=1\"><input type=\"text\" name=\"CAPCODE\"></form>";
    const auto at = page.rfind("</body>");
    if (at == std::string::npos)
    {
        return page + captcha;
    }
    page.insert(at, captcha);
    return page;
}

} // namespace test_support::game_world::pages
