// game-world: the game world double on its own, for the browser tests and
// for trying the client without a game account. A test tool; never part of
// the client.
//
//   game-world --port 8710 --character 'Странник:test'
//   KELDMARK_GAME_BASE=http://127.0.0.1:8710 scripts/run.sh
//
// Prints its base URL as the first line of stdout (with --service, the
// service host's base on the next line, then with --mine-map the mine map
// service double's, then with --chat-service the cross-player chat double's)
// and runs until SIGINT or SIGTERM.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "support/chat_service/chat_service.hpp"
#include "support/game_world/game_world.hpp"
#include "support/game_world/pages.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/game_world/plugins/city_hall/city.hpp"
#include "support/game_world/plugins/gathering/gathering.hpp"
#include "support/mine_map/mine_map.hpp"

namespace
{

namespace gw = test_support::game_world;

// "NICK:PASSWORD" or "NICK:PASSWORD:FLASH".
bool add_character(gw::GameWorld& world, const std::string& spec)
{
    // The first colon ends the nick, so a nick can't hold one. An empty nick is refused, but an
    // empty password is not: "NICK:" makes a character whose password is the empty string.
    const auto first = spec.find(':');
    if (first == std::string::npos || first == 0)
    {
        return false;
    }
    // The password first takes everything after the nick, flash part included, and the next step
    // cuts it. For "Странник:test:abc" it starts as "test:abc" and ends as "test", with "abc" as
    // the flash password.
    gw::Character character{.nick = spec.substr(0, first), .password = spec.substr(first + 1)};
    if (const auto second = character.password.find(':'); second != std::string::npos)
    {
        // The flash password has to be copied out before the resize, which drops those characters
        // from the string. Any further colon stays in it: "N:a:b:c" gives password "a" and flash
        // password "b:c".
        character.flash_password = character.password.substr(second + 1);
        character.password.resize(second);
    }
    world.add_character(std::move(character));
    return true;
}

// "KIND:PATH:COUNT", the kind by its name ("unavailable:/main.php:3").
bool add_fault(gw::GameWorld& world, const std::string& spec)
{
    // The kind ends at the first colon and the count starts after the last one, so a path may hold
    // colons itself. With a single colon both searches meet at the same place, which means a part
    // is missing and the spec is refused.
    const auto first = spec.find(':');
    const auto last = spec.rfind(':');
    if (first == std::string::npos || last == first)
    {
        return false;
    }
    const auto kind = gw::fault_kind_from_name(spec.substr(0, first));
    int count = 0;
    // std::stoi throws both for text without a leading number and for one too large for an int.
    // Both are caught here, so a bad count becomes an ordinary refusal that main reports with the
    // spec, not the general error at the end of main.
    try
    {
        count = std::stoi(spec.substr(last + 1));
    }
    catch (const std::exception&)
    {
        return false;
    }
    // An unknown kind name shows up here as an empty optional, which must not be dereferenced
    // below. A count of zero or less is refused as well, since it would script a fault for no
    // request at all.
    if (!kind || count <= 0)
    {
        return false;
    }
    // For "unavailable:/main.php:3" the colons are at 11 and 21, so the path is the 9 characters
    // from 12 on, "/main.php", and the count is 3.
    world.script_fault({.kind = *kind, .path = spec.substr(first + 1, last - first - 1), .count = count});
    return true;
}

// "NICK:NAME": a saved equipment set of the character.
bool add_complect(gw::GameWorld& world, const std::string& spec)
{
    const auto colon = spec.find(':');
    // Both the nick and the set's name must be non-empty. The split is at the first colon, so
    // further colons belong to the name.
    if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size())
    {
        return false;
    }
    const std::string nick = spec.substr(0, colon);
    // The flag carries the result out of the callback: it stays false when by_nick finds nobody,
    // and main then rejects the option. The other character options here report an unknown nick in
    // the same way.
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            // The size is read before the push, so a character with no sets gets 500 for the first
            // one, then 501 and so on. Two characters may hold the same set uid, as the numbers
            // are counted for each character apart.
            const auto uid = 500 + static_cast<std::uint64_t>(character->complects.size());
            character->complects.push_back({.uid = uid, .name = spec.substr(colon + 1)});
            found = true;
        }
    });
    return found;
}

// The items a character option carries: what the option names, its values
// and the item each value adds.
struct CarriedKind
{
    // The option's own spelling, used by main in the error message.
    const char* option;
    // Points at the vector the command line parser fills, so that vector must outlive this entry.
    // Main also compares this address to tell which option it is working on.
    const std::vector<std::string>* specs;
    // A template: main copies it for each spec, and add_carried then fills in what the spec names.
    gw::Item item;
};

// "NICK:NAME:COUNT": an item like `kind` (uid, name and count filled in)
// carried by a character given before.
bool add_carried(gw::GameWorld& world, const std::string& spec, const gw::Item& kind)
{
    // Nick up to the first colon, count after the last, name in between, so an item name may hold
    // colons and a nick may not. The checks refuse, in turn, no colon, an empty nick, only one
    // colon, an empty name and an empty count.
    const auto first = spec.find(':');
    const auto last = spec.rfind(':');
    if (first == std::string::npos || first == 0 || last == first || last == first + 1 || last + 1 == spec.size())
    {
        return false;
    }
    std::uint32_t count = 0;
    const std::string count_text = spec.substr(last + 1);
    // from_chars stops at the first character that is no digit, so the end must be compared with
    // the end of the text, or "3x" would pass as 3. Reading into an unsigned number also refuses
    // "-1", and a value too large for 32 bits comes back as an error instead of wrapping.
    const auto [end, error] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
    if (error != std::errc() || end != count_text.data() + count_text.size() || count == 0 || count > 999)
    {
        return false;
    }
    const std::string nick = spec.substr(0, first);
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            const auto uid = 700 + static_cast<std::uint64_t>(character->inventory.size());
            // The template is copied, not changed, because the caller passes the same one again
            // for the next copy of a pile.
            gw::Item item = kind;
            item.uid = uid;
            item.name = spec.substr(first + 1, last - first - 1);
            item.count = count;
            character->inventory.push_back(std::move(item));
            found = true;
        }
    });
    return found;
}

// "NICK": the character stands inside the clan castle of its cell, whose
// storage holds what --castle-storage gives and whose mage tower sells two
// effects (3 and 5, 40 coins each).
bool make_castellan(gw::GameWorld& world, const std::string& nick)
{
    // The building goes on the cell the character has at this moment, and its place is set to the
    // building. Both belong together: the place says the character is inside a building, and the
    // cell says which one.
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            state.tile_buildings.push_back(
                {.cell = character->cell,
                 .kind = gw::TileBuildingKind::Castle,
                 .name = "Замок клана",
                 .mage_tower = {{.id = 3, .price = 40}, {.id = 5, .price = 40}}});
            character->place = gw::Place::TileBuilding;
            found = true;
        }
    });
    return found;
}

// "NAME:CUR/MAX:COUNT": that many copies of an item worn down to CUR of MAX
// in the castle storage's first tab, uids from 9501 on.
bool add_storage(gw::GameWorld& world, const std::string& spec)
{
    const auto first = spec.find(':');
    const auto last = spec.rfind(':');
    // The slash is looked for after the first colon, so one inside the item's name does no harm:
    // "A/B:1/5:2" is still read as item "A/B", worn to 1 of 5, two copies.
    const auto slash = spec.find('/', first == std::string::npos ? 0 : first);
    if (first == std::string::npos || first == 0 || last == first || slash == std::string::npos || slash > last)
    {
        return false;
    }
    // Reads a whole text as an unsigned number: a sign, a space, a trailing letter, an empty text
    // or an overflow all make it fail. A colon inside the item's name ends up in the first
    // number's text and is refused here too.
    const auto read = [](const std::string& text, std::uint32_t& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size() && !text.empty();
    };
    std::uint32_t current = 0;
    std::uint32_t most = 0;
    std::uint32_t count = 0;
    // An item may be worn down to 0, but its maximum must be at least 1 and the current value may
    // not exceed it. All checks come before the edit, so a refused spec leaves the storage as it
    // was.
    if (!read(spec.substr(first + 1, slash - first - 1), current) ||
        !read(spec.substr(slash + 1, last - slash - 1), most) || !read(spec.substr(last + 1), count) || most == 0 ||
        current > most || count == 0 || count > 999)
    {
        return false;
    }
    world.edit([&](gw::WorldState& state) {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // Counting from the storage's size lets several options continue one another: after
            // "Меч:3/20:2" has taken 9501 and 9502, the next spec starts at 9503. The size grows
            // with each push, so it is read anew on every pass.
            const auto uid = 9501 + static_cast<std::uint64_t>(state.castle_storage.size());
            state.castle_storage.push_back(
                {.item = {.uid = uid, .name = spec.substr(0, first), .durability = current, .durability_max = most},
                 .tab = 1});
        }
    });
    // No nick is involved, as the storage belongs to the world's state and not to a character.
    // Once the spec has been read, nothing can be missing, so there is no flag to check.
    return true;
}

// "NICK": the character stands on the shore by the water with a rod on and
// two baits, «Червяк» (10 pieces) and «Хлеб» (4, too few to cast), and
// its next fishing dialog asks for the captcha.
bool make_angler(gw::GameWorld& world, const std::string& nick)
{
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            // The character is moved here, which matters to options that put something on a
            // character's cell. Those that main applies later, such as the gatherer's trees and
            // the quest giver, use this shore cell when given the same nick.
            character->cell = {79, 44};
            character->fishing_captcha = true;
            // A filled worn_slot is what marks an item as worn. The rod therefore doesn't count in
            // the answer of "/__carried", while the two baits below, with no slot, do.
            character->inventory.push_back(
                {.uid = 601,
                 .name = "Ивовая Удочка",
                 .worn_slot = "Оружие",
                 .tab = 4,
                 .fits = "Оружие",
                 .durability = 10});
            character->inventory.push_back({.uid = 501, .name = "Червяк", .count = 10, .bait = true});
            character->inventory.push_back({.uid = 502, .name = "Хлеб", .count = 4, .bait = true});
            found = true;
        }
    });
    return found;
}

// "NICK:KIND": the character (given before) is online where the others stand,
// carrying one trauma of KIND ("light", "medium", "hard" or "battle").
bool add_patient(gw::GameWorld& world, const std::string& spec)
{
    // One row ties the word used on the command line to the code and name the effect gets.
    struct Trauma
    {
        std::string_view kind;
        std::uint16_t code;
        std::string_view name;
    };

    // The codes run against the severity: light is 4, medium 3, hard 2, and the battle trauma 1.
    // The views point at string literals, so they stay valid for the whole run.
    constexpr Trauma TRAUMAS[] = {
        {"light", 4, "Легкая травма"},
        {"medium", 3, "Средняя травма"},
        {"hard", 2, "Тяжелая травма"},
        {"battle", 1, "Боевая травма"},
    };
    // Only the nick needs a check of its own. An empty kind, or one with something after it such
    // as "light:x", matches no row of the table and is refused by the search below.
    const auto colon = spec.find(':');
    if (colon == std::string::npos || colon == 0)
    {
        return false;
    }
    const std::string kind = spec.substr(colon + 1);
    // The search compares the word with the kind column alone and gives a pointer into the table,
    // or the table's end for an unknown word.
    const auto trauma = std::ranges::find(TRAUMAS, kind, &Trauma::kind);
    if (trauma == std::end(TRAUMAS))
    {
        return false;
    }
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(spec.substr(0, colon)))
        {
            // A non-empty session is what makes the character online. The number is the count of
            // effects before this one is added, so if there are none yet, "light" gives
            // "patient-0-light", and a following "hard" gives "patient-1-hard" and leaves two
            // traumas.
            character->session = "patient-" + std::to_string(character->effects.size()) + "-" + kind;
            character->effects.push_back(
                {.code = trauma->code, .name = std::string(trauma->name), .size = "+1", .left_sec = 3600});
            found = true;
        }
    });
    return found;
}

// "NICK": the fair's quest giver stands on the character's cell, with one
// quest to offer.
bool make_quest_giver(gw::GameWorld& world, const std::string& nick)
{
    // The character is only read here: its cell is copied into the world's state. The giver
    // doesn't follow the character if it walks away later.
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (const gw::Character* character = state.by_nick(nick))
        {
            // Giver and quests are assigned, not appended, as the world has one of each. When the
            // option is given twice, the giver ends up on the last character's cell and there is
            // still one quest.
            state.quest_giver = character->cell;
            state.fair_quests = {{.id = 631, .title = "Тыквы к празднику", .item = "Тыква", .count = 3, .reward = 500}};
            found = true;
        }
    });
    return found;
}

// "NICK": the character stands in the first mine, on the first level's
// down-lift, with a pickaxe in hand; its next dig finds «Медная руда» (2) and
// «Уголь» (1.5), a step announces one second of rest, a dig thirty, and the
// first mine request is answered after 1.5 s.
bool make_miner(gw::GameWorld& world, const std::string& nick)
{
    namespace atlas = ruzad_ived::plugins::mines::atlas;
    // The lift's cell is looked up in the mines plugin's own atlas instead of being written here
    // as numbers, so the character starts where that plugin's map has the lift, even after the map
    // data changes.
    const auto* level = atlas::find_mine_level(atlas::mine_atlas(), 1, 1);
    const auto lift = level != nullptr ? atlas::lift_cell(*level, true) : std::nullopt;
    // A level or lift missing from the atlas gives the same false as an unknown nick, and main
    // prints the same message for both. The check comes before the edit, so nothing has been
    // changed yet.
    if (!lift)
    {
        return false;
    }
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            character->place = gw::Place::Mine;
            // The lift cell is a pair of x and y, in this order. Place and spot are set together,
            // since the place alone doesn't say which mine, level or cell it is.
            character->mine = gw::MineSpot{.mine_id = 1, .level = 1, .x = lift->first, .y = lift->second};
            character->inventory.push_back(
                {.uid = 701, .name = "Легкая кирка", .worn_slot = "Оружие", .tab = 3, .fits = "Оружие"});
            // The dig's message and the two rest times are part of the world's state, not of the
            // character, so they hold for every miner in this world. A second miner sets them
            // again to the same values.
            state.mine_dig_messages = {"Обнаружены ресурсы: Медная руда (2), Уголь (1.5). Добываем дальше."};
            state.mine_step_secs = 1;
            state.mine_dig_secs = 30;
            found = true;
        }
    });
    // The stall is scripted only once the nick is known, so a refused option leaves none behind.
    // It goes through the world itself, as in add_fault, after the edit is over. Its count of 1
    // means that one request to the mine's address is held back, whichever miner sends it.
    if (found)
    {
        world.script_fault(
            {.kind = gw::FaultKind::Stall,
             .path = "/gameplay/ajax/mine_ajax.php",
             .count = 1,
             .stall = std::chrono::milliseconds(1500)});
    }
    return found;
}

// A hunter: the small butchering knife on, a hunting knife in the bag.
bool make_hunter(gw::GameWorld& world, const std::string& nick)
{
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            character->inventory.push_back(
                {.uid = 701, .name = "Малый Разделочный Нож", .worn_slot = "Оружие", .tab = 4, .fits = "Оружие"});
            // Without a worn_slot this knife lies in the bag, while `fits` names the slot the
            // first knife occupies. The pair therefore gives a test something to swap.
            character->inventory.push_back({.uid = 702, .name = "Охотничий Нож", .tab = 4, .fits = "Оружие"});
            found = true;
        }
    });
    return found;
}

// A craftsman in the sawmill: 8 units of spruce and a stone in the bag, and
// the board recipe (one spruce, cooking 2 s on the world's clock).
bool make_craftsman(gw::GameWorld& world, const std::string& nick)
{
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            // The res_id 12 is what the recipe below lists as its source, so the two numbers must
            // stay equal or the character has nothing to craft from. The stone's 30 is in no
            // recipe: it is material the workshop has no use for.
            character->inventory.push_back({.uid = 801, .name = "Ель", .count = 8, .im = 4, .res_id = 12});
            character->inventory.push_back({.uid = 802, .name = "Камень", .count = 1, .im = 4, .res_id = 30});
            // This puts the character in the workshop. The recipe goes into the world's state and
            // replaces whatever list was there, so several craftsmen share it.
            character->in_workshop = true;
            state.workshop.recipes = {{.recid = 77, .name = "Доска", .sources = {12}, .seconds = 2}};
            found = true;
        }
    });
    return found;
}

// A gatherer: an axe in hand, and on its cell a lime with 5 of 10 units
// and an aspen cut bare.
bool make_gatherer(gw::GameWorld& world, const std::string& nick)
{
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            // The tool comes ready made from the gathering double. It would lie in the bag as it
            // is, so the slot is filled in before it is moved into the inventory.
            gw::Item axe = gw::gathering::tool(801, gw::gathering::AXE);
            axe.worn_slot = "Оружие";
            character->inventory.push_back(std::move(axe));
            // Both trees go on the character's present cell, so anything that moves the character
            // has to happen before. In main the anglers are handled first for that reason to hold
            // when both options name one nick.
            gw::gathering::plant(state, character->cell, {.res_id = 266, .name = "Липа", .count = 5, .max = 10});
            // A count of 0 with a maximum of 8 is a tree that is there but has nothing left to
            // cut, next to the lime that still gives 5.
            gw::gathering::plant(state, character->cell, {.res_id = 264, .name = "Осина", .count = 0, .max = 8});
            found = true;
        }
    });
    return found;
}

// The short text answer shared by the test-only paths below. The body is taken by value and moved
// in, and the status stays at Reply's own default. Error answers are built by hand, as they need a
// status.
const test_support::Reply plain(std::string body)
{
    return test_support::Reply{.headers = {{"Content-Type", "text/plain"}}, .body = std::move(body)};
}

// The browser tests' look into a bag: "GET /__carried" with "nick" and
// "item" answers how many pieces of that item the character carries (worn
// ones not counted). Only with --inspect; the client never asks for it.
void open_inspection(gw::GameWorld& world)
{
    world.on("GET", "/__carried", [](const gw::WorldRequest& request, gw::WorldState& state) {
        // A missing field is read as an empty string, so a request without "nick" takes the same
        // way as one with an unknown nick and gets a 404.
        const auto nick = request.field("nick").value_or("");
        const auto item = request.field("item").value_or("");
        const auto character =
            std::ranges::find_if(state.characters, [&](const gw::Character& c) { return c.nick == nick; });
        if (character == state.characters.end())
        {
            return test_support::Reply{.status = 404, .headers = {}, .body = "no such character"};
        }
        // The pieces are added up over all rows with that name: three single copies from --pile
        // and one stack of 4 answer "7". An item the character doesn't have answers "0", not an
        // error.
        std::uint64_t count = 0;
        for (const gw::Item& held : character->inventory)
        {
            if (held.name == item && held.worn_slot.empty())
            {
                count += held.count;
            }
        }
        return plain(std::to_string(count));
    });
    // "GET /__userlist" with "nick": the location's player list as that
    // character's chat is served it, as UTF-8 text.
    world.on("GET", "/__userlist", [](const gw::WorldRequest& request, gw::WorldState& state) {
        const gw::Character* character = state.by_nick(request.field("nick").value_or(""));
        if (character == nullptr)
        {
            return test_support::Reply{.status = 404, .headers = {}, .body = "no such character"};
        }
        // The page is sent as the world builds it, without the windows-1251 encoding that the
        // dealer and market pages below go through.
        return plain(gw::pages::userlist_page(state, *character));
    });
    // "POST /__chat" with "nick" and "text": another player's line in the
    // location's chat, as a test needs one while the client runs; with
    // "system" and "text" instead, a line of the game itself.
    world.on("POST", "/__chat", [&world](const gw::WorldRequest& request, gw::WorldState& state) {
        const auto nick = request.field("nick").value_or("");
        const auto text = request.field("text").value_or("");
        // Only the exact value "1" asks for a line of the game. The nick is then not needed, and
        // is ignored if it is given all the same.
        const bool system = request.field("system") == "1";
        if ((nick.empty() && !system) || text.empty())
        {
            return test_support::Reply{.status = 400, .headers = {}, .body = "nick (or system=1) and text wanted"};
        }
        // The id follows from the number of lines so far: with two lines in the chat, the new one
        // gets FIRST_CHAT_ID + 2. The size must be read before the push. The handler already holds
        // the state, so it adds the line to it directly, and the answer carries the id for the
        // test to look for.
        const std::uint32_t id = gw::FIRST_CHAT_ID + static_cast<std::uint32_t>(state.chat.size());
        state.chat.push_back(gw::ChatPost{
            .id = id,
            .html = system ? gw::pages::system_chat_line(text, world.now_ms())
                           : gw::pages::own_chat_line({.nick = nick}, text, world.now_ms())});
        return plain(std::to_string(id));
    });
    // "GET /__userlists": how many user lists logged-in characters were served.
    world.on("GET", "/__userlists", [](const gw::WorldRequest&, gw::WorldState& state) {
        // The number is a running total since the world started, so a test compares two readings
        // to see whether a list was served in between.
        return plain(std::to_string(state.userlists_served));
    });
    // "POST /__expire" with "nick": the character's session ends, as after
    // a long idle; the client finds out on its next request.
    world.on("POST", "/__expire", [](const gw::WorldRequest& request, gw::WorldState& state) {
        gw::Character* character = state.by_nick(request.field("nick").value_or(""));
        if (character == nullptr)
        {
            return test_support::Reply{.status = 404, .headers = {}, .body = "no such character"};
        }
        // Session and codes go together, so nothing of the old login stays in the state. Place,
        // bag and the rest are kept. With --chat-service, the chat double also sees the empty
        // session and stops accepting the old cookie.
        character->session.clear();
        character->codes.clear();
        return plain("ended");
    });
    // "GET /__stored" with "item": how many copies the castle storage holds.
    world.on("GET", "/__stored", [](const gw::WorldRequest& request, gw::WorldState& state) {
        const auto item = request.field("item").value_or("");
        // Rows are counted, not pieces, which fits add_storage: it makes one row for each copy.
        // "Меч:3/20:2" therefore answers "2".
        return plain(std::to_string(std::ranges::count_if(state.castle_storage, [&](const gw::CastleStorageItem& s) {
            return s.item.name == item;
        })));
    });
}

// A dealer house's list for the browser tests: two items, one of them with a
// property no group of the chip picker names. Only with --trade-pages.
void open_dealer(gw::GameWorld& world)
{
    world.on("GET", "/dealer.php", [](const gw::WorldRequest&, gw::WorldState&) {
        // Name, properties and price go into the markup unescaped. The properties rely on it:
        // their "<br>" has to arrive as a tag so that each property stands on its own line, as in
        // the strings passed below.
        const auto item = [](std::string_view name, std::string_view props, std::string_view price) {
            return fmt::format(
                "<div class=\"item\"><b>{}</b><br><font class=\"weaponch\">{}</font><br>"
                "<font class=\"weaponch\">Уровень: 5</font><br>"
                "<input type=\"button\" value=\"Купить за {}\"></div>",
                name,
                props,
                price);
        };
        // The page is put together in UTF-8, like the source, and encoded as a whole in the reply.
        // The charset in the meta tag, the one in the header and the encoding used for the body
        // have to agree, or the Russian names arrive garbled.
        const std::string page = "<html><head><meta charset=\"windows-1251\"><title>Лавка</title></head><body>"
                                 "<a href=\"dealer.php?d_swi=1\">Лавка</a> Клан: <img src=\"i/clan.gif\">"
                                 "<div id=\"dealer\">" +
                                 item("Меч", "Сила: +3<br>Удар: +5", "100 $") +
                                 item("Посох", "Вдохновение: +2", "300 $") + "</div></body></html>";
        return test_support::Reply{
            .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
            .body = common::cp1251::encode(page)};
    });
}

// A market tent for the browser tests: one stack of 250 whose count box the
// game stops at two digits; the game's move takes the box's count, and
// "window.__tentCalls" lists the counts it was called with. Only with --trade-pages.
void open_market_tent(gw::GameWorld& world)
{
    // The handler ignores the world's state: the stack lives in the page's own script, so each
    // load of the page starts again at 250 with an empty list of calls.
    world.on("GET", "/market.php", [](const gw::WorldRequest&, gw::WorldState&) {
        // Typing is held to two digits, so emptying the stack by hand takes at least three moves,
        // such as 99, 99 and 52. After each move the table is redrawn 50 ms later and the box is
        // back at 1, so a test has to wait for the new table. The first draw comes from the second
        // script, as the "Dynamic" element doesn't exist yet when the first one runs. The named
        // delimiter is needed because the script itself contains a bracket followed by a quote,
        // which would end a plain raw string.
        const std::string page = R"page(<html><head><meta charset="windows-1251"><title>Рынок</title></head><body>
<script>
var left = 250;
window.__tentCalls = [];
function draw() {
  document.getElementById('Dynamic').innerHTML = '<table id="market_place_invent_list">' +
    (left > 0 ? '<tr><td><b>Руда железа</b> (' + left + ' шт.)</td><td><input type="text" id="c1" maxlength="2" value="1"></td>' +
      '<td><input type="button" value="Положить" onclick="place_item_put_multiple(1, document.getElementById(\'c1\').value)"></td></tr>' : '') +
    '</table>';
}
function place_item_put_multiple(uid, count) {
  window.__tentCalls.push(Number(count));
  left -= Number(count);
  setTimeout(draw, 50);
}
function view_market() { draw(); }
</script>
<div id="Dynamic"></div><script>view_market();</script></body></html>)page";
        return test_support::Reply{
            .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
            .body = common::cp1251::encode(page)};
    });
}

// The browser tests' hand on the fights: "POST /__arena/fight" with "nick",
// "rounds" and "fid" puts a character into a bot fight, "GET /__arena/turns"
// counts the turns posted so far. Only with --arena; the client never asks
// for these paths.
void open_arena(gw::GameWorld& world)
{
    // The observer and the handler both outlive this function, so each keeps a share of the
    // counter. It is atomic so that counting and reading stay correct even when they happen on
    // different threads.
    auto turns = std::make_shared<std::atomic<int>>(0);
    world.observe([turns](const gw::WorldRequest& request) {
        // A turn is recognised by its form: a POST to /main.php whose "post_id" is 7. Turns of all
        // characters go into the one counter, and it isn't reset when a new fight starts, so tests
        // compare readings.
        if (request.method == "POST" && request.path == "/main.php" && request.field("post_id") == "7")
        {
            turns->fetch_add(1);
        }
    });
    world.on("GET", "/__arena/turns", [turns](const gw::WorldRequest&, gw::WorldState&) {
        return plain(std::to_string(turns->load()));
    });
    world.on("POST", "/__arena/fight", [&world](const gw::WorldRequest& request, gw::WorldState& state) {
        const auto nick = request.field("nick").value_or("");
        // The nick is checked first, so that a fight isn't started for a character the world
        // doesn't have.
        const bool known =
            std::ranges::any_of(state.characters, [&](const gw::Character& c) { return c.nick == nick; });
        if (!known)
        {
            return test_support::Reply{.status = 404, .headers = {}, .body = "no such character"};
        }
        gw::battle::Fight fight;
        // Without "fid" the fight keeps the id a new Fight comes with.
        fight.fight_id = request.field("fid").value_or(fight.fight_id);
        // A missing "rounds" means one round, while text that is no number is answered with a 400.
        // The fight is still a local object at this point, so a refused request leaves the world
        // untouched.
        int rounds = 1;
        try
        {
            rounds = std::stoi(request.field("rounds").value_or("1"));
        }
        catch (const std::exception&)
        {
            return test_support::Reply{.status = 400, .headers = {}, .body = "rounds wants a number"};
        }
        // Numbers outside the range are pulled in, not refused: 0 and -5 become 1, and 50 becomes
        // 20.
        fight.rounds = std::clamp(rounds, 1, 20);
        // The start time is the world's own clock, turned from milliseconds into whole seconds:
        // 12,700 ms becomes 12. With --manual-clock it is therefore the clock that stands still,
        // not the machine's.
        gw::battle::start_fight(state, nick, std::move(fight), static_cast<std::int64_t>(world.now_ms() / 1000));
        return plain("ok");
    });
}

// The chat double follows the character's live session: each auth frame is
// checked against the world's "ZadurAruv" cookie of NICK as it is then, so
// the client's auth frame carrying it opens a chat session. Two players
// besides it are in the roster and one line greets each session.
class ChatFollower
{
public:
    // The world is kept by reference and must outlive this object. The account starts with the
    // placeholder session, and from then on the callback given to follow_session supplies the
    // cookie value to compare with.
    ChatFollower(gw::GameWorld& world, std::string nick)
        : world_(world)
        , nick_(std::move(nick))
    {
        chat_.set_account({.nick = nick_, .session = "ZadurAruv=" + std::string(NO_SESSION), .role = "owner"});
        chat_.set_roster({
            {{"nick", "Бродяга"}, {"level", 12}, {"align", 1}},
            {{"nick", "Купчиха"}, {"level", 7}, {"align", 2}},
        });
        chat_.set_backlog({{{"from", "Бродяга"}, {"text", "всем привет из общего чата"}}});
        // The callback holds `this`, so the object must stay at its address: it can't be copied or
        // moved once built. Main therefore builds it in place inside an optional.
        chat_.follow_session([this] {
            // The session is copied out while the edit runs, so nothing points into the world's
            // state afterwards. An unknown nick leaves the string empty, just like a character
            // that isn't logged in.
            std::string session;
            world_.edit([&](gw::WorldState& state) {
                if (const gw::Character* character = state.by_nick(nick_))
                {
                    session = character->session;
                }
            });
            // An empty session is swapped for the placeholder. Otherwise the expected value would
            // be a bare "ZadurAruv=", and an auth frame with an empty cookie would match a
            // character that isn't logged in.
            return "ZadurAruv=" + (session.empty() ? std::string(NO_SESSION) : session);
        });
    }

    [[nodiscard]] std::string base_url() const
    {
        return chat_.base_url();
    }

    void refuse_next_signins(int count)
    {
        chat_.refuse_next_signins(count);
    }

private:
    // No live session yet: a value no cookie carries.
    static constexpr std::string_view NO_SESSION = "\x01";

    gw::GameWorld& world_;
    std::string nick_;
    // Declared last on purpose of order: members are destroyed in reverse, so the chat service
    // goes first, while the world reference and the nick its callback uses still exist.
    test_support::chat_service::ChatService chat_;
};

} // namespace

// "NICK:TEXT": what the character's info card names in `field` (its
// location, the fight it is in).
bool set_card_text(gw::GameWorld& world, const std::string& spec, std::string gw::Character::*field)
{
    // The first colon ends the nick, so the text may hold colons. It may also be empty: "NICK:"
    // sets the field to an empty string.
    const auto colon = spec.find(':');
    if (colon == std::string::npos || colon == 0)
    {
        return false;
    }
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(spec.substr(0, colon)))
        {
            // The member pointer picks the field, which lets one function serve both
            // --card-location and --card-fight.
            character->*field = spec.substr(colon + 1);
            found = true;
        }
    });
    return found;
}

// "NICK": the character (given before) is online, as if played elsewhere.
bool set_online(gw::GameWorld& world, const std::string& nick)
{
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(nick))
        {
            // Any non-empty session counts as online; building it from the character's id keeps
            // the sessions of different characters apart. Main applies this after --patient, so a
            // nick given to both keeps its trauma but ends up with this session.
            character->session = "elsewhere-" + character->id;
            found = true;
        }
    });
    return found;
}

// "NICK:SIGN:NAME": the clan sign ("<code>.gif") and name a character's
// info card shows.
bool set_card_clan(gw::GameWorld& world, const std::string& spec)
{
    const auto first = spec.find(':');
    // The second search runs only if there was a first colon: npos + 1 wraps to 0 and would start
    // from the beginning again. The result is npos in both failing cases, so the check below needs
    // to look at the second colon alone.
    const auto second = first == std::string::npos ? std::string::npos : spec.find(':', first + 1);
    if (first == 0 || second == std::string::npos || second + 1 == spec.size())
    {
        return false;
    }
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(spec.substr(0, first)))
        {
            // For "Бродяга:k1.gif:Волки" the sign is "k1.gif" and the name "Волки". The sign may
            // be empty, as in "NICK::NAME", but the name may not, and further colons belong to the
            // name.
            character->clan_sign = spec.substr(first + 1, second - first - 1);
            character->clan_name = spec.substr(second + 1);
            found = true;
        }
    });
    return found;
}

// "NICK:N": the alignment number (0 to 255) a character's info card and the
// player list show.
bool set_card_align(gw::GameWorld& world, const std::string& spec)
{
    const auto colon = spec.rfind(':');
    if (colon == 0 || colon == std::string::npos)
    {
        return false;
    }
    // The type sets the range: from_chars reads a number into eight bits and reports 256 or more
    // as out of range, so no separate check for 255 is needed. A minus sign is refused too, as the
    // type is unsigned.
    std::uint8_t align = 0;
    // A view into the spec, without a copy. Its end is compared with where the reading stopped,
    // which refuses "3x".
    const std::string_view number = std::string_view(spec).substr(colon + 1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), align);
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
    {
        return false;
    }
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(spec.substr(0, colon)))
        {
            character->align = align;
            found = true;
        }
    });
    return found;
}

// "NICK:CUR/MAX": the mass a character's inventory page shows.
bool set_mass(gw::GameWorld& world, const std::string& spec)
{
    // Both separators are looked for from the end, and the slash must come after the colon. A
    // slash that stands only in the nick is thus not taken for the one between the two numbers.
    const auto colon = spec.rfind(':');
    const auto slash = spec.rfind('/');
    if (colon == 0 || colon == std::string::npos || slash == std::string::npos || slash < colon)
    {
        return false;
    }
    // Fractions are allowed, with a point whatever the locale: "NICK:12.5/80" gives 12.5 and 80.
    // The test for zero or more refuses negative numbers and also "nan", which from_chars accepts
    // but which compares false with everything.
    const auto number = [](std::string_view text, double& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && error == std::errc() && end == text.data() + text.size() && out >= 0;
    };
    double current = 0;
    double max = 0;
    if (!number(std::string_view(spec).substr(colon + 1, slash - colon - 1), current) ||
        !number(std::string_view(spec).substr(slash + 1), max))
    {
        return false;
    }
    bool found = false;
    world.edit([&](gw::WorldState& state) {
        if (gw::Character* character = state.by_nick(spec.substr(0, colon)))
        {
            // The two numbers aren't compared with each other, so a character can be given more
            // than its maximum, such as 90/80, to show an overloaded bag.
            character->mass = current;
            character->mass_max = max;
            found = true;
        }
    });
    return found;
}

// Reads the options, builds the world, applies the options in a fixed order whatever their order
// on the command line, prints the addresses and then waits for a stop signal. It returns 0 after
// the signal, 1 when an exception ends the setup, and 2 when an option's value is refused. Errors
// found by the option parser itself leave earlier, with the parser's own code.
int main(int argc, char** argv)
{
    CLI::App app{"The game world double: a local game server for tests"};
    unsigned port = 0;
    std::uint64_t seed = 1;
    unsigned cooldown = 3;
    bool manual_clock = false;
    std::vector<std::string> characters;
    std::vector<std::string> faults;
    // The range check is what makes the later cast to 16 bits lossless. With 0 the system chooses
    // the port, and the first printed line is how a caller learns it.
    app.add_option("--port", port, "port on 127.0.0.1 (0: a free one)")->check(CLI::Range(0U, 65535U));
    app.add_option("--seed", seed, "seed of the world's random codes");
    app.add_option("--cooldown", cooldown, "seconds between map steps")->check(CLI::Range(0U, 3600U));
    app.add_flag("--manual-clock", manual_clock, "keep the world's clock still");
    app.add_option("--character", characters, "NICK:PASSWORD[:FLASH] (default Странник:test)");
    app.add_option("--fault", faults, "KIND:PATH:COUNT, e.g. unavailable:/main.php:3");
    std::vector<std::string> complects;
    app.add_option("--complect", complects, "NICK:NAME, a saved equipment set of a character given before");
    std::vector<std::string> treasury;
    app.add_option("--treasury", treasury, "NAME, an item the clan treasury holds (uids from 9001 on)");
    std::vector<std::string> castellans;
    app.add_option("--castle", castellans, "NICK of a character given before: inside the clan castle of its cell");
    std::vector<std::string> stored;
    app.add_option("--castle-storage", stored, "NAME:CUR/MAX:COUNT, copies the clan castle's storage holds");
    std::vector<std::string> anglers;
    std::vector<std::string> card_locations;
    app.add_option("--card-location", card_locations, "NICK:TEXT, the location a character's info card names");
    std::vector<std::string> card_fights;
    app.add_option("--card-fight", card_fights, "NICK:FID, the fight a character's info card says it is in");
    app.add_option(
        "--angler",
        anglers,
        "NICK of a character given before: on the shore with a rod, baits and a captcha");
    std::vector<std::string> miners;
    app.add_option(
        "--miner",
        miners,
        "NICK of a character given before: in a mine with a pickaxe in hand and a find in its next dig");
    std::vector<std::string> quest_givers;
    app.add_option(
        "--quest-giver",
        quest_givers,
        "NICK of a character given before: the fair's quest giver on its cell");
    std::vector<std::string> hunters;
    app.add_option("--hunter", hunters, "NICK of a character given before: a butchering knife on, another in the bag");
    std::vector<std::string> gatherers;
    app.add_option(
        "--gatherer",
        gatherers,
        "NICK of a character given before: an axe in hand beside a lime and an aspen");
    std::vector<std::string> craftsmen;
    app.add_option("--craftsman", craftsmen, "NICK of a character given before: in the sawmill with spruce to craft");
    std::vector<std::string> carried;
    std::vector<std::string> patients;
    app.add_option("--carry", carried, "NICK:NAME:COUNT, a usable elixir or food of a character given before");
    std::vector<std::string> potions;
    app.add_option("--potion", potions, "NICK:NAME:COUNT, a belt potion (potions tab) of a character given before");
    std::vector<std::string> scrolls;
    app.add_option(
        "--scroll",
        scrolls,
        "NICK:NAME:COUNT, a scroll of a character given before, used on other players (a reveal scroll on the spot)");
    std::vector<std::string> piles;
    app.add_option(
        "--pile",
        piles,
        "NICK:NAME:COUNT, that many single copies of a wearable of a character given before");
    std::vector<std::string> chat_lines;
    app.add_option("--chat", chat_lines, "NICK:TEXT, a line of the location's chat at start");
    std::vector<std::string> system_lines;
    app.add_option("--system-chat", system_lines, "TEXT, a line of the game itself in the chat at start");
    // The default is taken from a fresh WorldState because the value is written into the world
    // later whether the option was given or not. A number repeated here could drift from the
    // world's own.
    std::size_t chat_backlog = gw::WorldState{}.chat_backlog;
    app.add_option("--chat-backlog", chat_backlog, "lines of the chat a new session is given")
        ->check(CLI::Range(0U, 1000U));
    std::vector<std::string> card_clans;
    std::vector<std::string> online;
    app.add_option("--online", online, "NICK of a character given before: online, as if played elsewhere");
    app.add_option("--card-clan", card_clans, "NICK:SIGN:NAME, the clan a character's info card names");
    std::vector<std::string> card_aligns;
    app.add_option(
        "--card-align",
        card_aligns,
        "NICK:N, the alignment a character's info card and the player list show");
    std::vector<std::string> masses;
    app.add_option("--mass", masses, "NICK:CUR/MAX, the inventory mass of a character given before");
    bool arena = false;
    bool chat_service = false;
    app.add_flag("--chat-service", chat_service, "run the cross-player chat's double for the first character");
    app.add_option("--patient", patients, "NICK:KIND, a character given before online beside the others with a trauma");
    app.add_flag("--arena", arena, "serve /__arena/fight and /__arena/turns for the browser tests");
    bool trade_pages = false;
    app.add_flag(
        "--trade-pages",
        trade_pages,
        "serve a dealer house list at /dealer.php and a market tent at /market.php for the browser tests");
    bool inspect = false;
    app.add_flag(
        "--inspect",
        inspect,
        "serve /__carried, /__stored, /__chat, /__userlists and /__expire for the browser and window tests");
    bool service = false;
    app.add_flag(
        "--service",
        service,
        "serve the stand-in clan, rating and city hall files on a service host of its own, and wars.cgi and "
        "getcity.cgi");
    bool mine_map = false;
    std::vector<std::string> service_files;
    app.add_option(
        "--service-file",
        service_files,
        "PATH:TEXT, a file of the service host (with --service) in place of its stand-in, TEXT in UTF-8");
    bool service_utf8 = false;
    app.add_flag("--service-utf8", service_utf8, "serve the --service-file texts as UTF-8 after a byte-order mark");
    app.add_flag("--mine-map", mine_map, "also serve the mine map service's double on a free port");
    // On a bad option, and also for --help, this macro returns from main, before any signal is
    // blocked or a world exists.
    CLI11_PARSE(app, argc, argv);

    // The stop signals wait for sigwait, whichever thread they arrive on.
    sigset_t stop;
    // The signals must be blocked before the world and the services are built: new threads inherit
    // the mask, so none of them is ended by a signal's default action. A signal that arrives
    // during the setup stays pending, and sigwait then returns at once.
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try
    {
        // Declared first in the block, so it is destroyed last: the chat follower, which holds a
        // reference to it, and the service doubles are gone by then, also when a refused option
        // returns early.
        gw::GameWorld world({
            .seed = seed,
            .real_time = !manual_clock,
            .move_cooldown = std::chrono::seconds(cooldown),
            .port = static_cast<std::uint16_t>(port),
        });
        // The default is added before the loop, so it goes the same way as a given character. It
        // also means the list is not empty from here on, which --chat-service relies on when it
        // takes the first entry.
        if (characters.empty())
        {
            characters.emplace_back("Странник:test");
        }
        // Characters come before all options that name one, because those look the nick up at once
        // and fail if it isn't there.
        for (const auto& spec : characters)
        {
            if (!add_character(world, spec))
            {
                std::fprintf(stderr, "game-world: --character wants NICK:PASSWORD, got \"%s\"\n", spec.c_str());
                return 2;
            }
        }
        for (const auto& spec : faults)
        {
            if (!add_fault(world, spec))
            {
                std::fprintf(stderr, "game-world: --fault wants KIND:PATH:COUNT, got \"%s\"\n", spec.c_str());
                return 2;
            }
        }
        for (const auto& spec : complects)
        {
            if (!add_complect(world, spec))
            {
                std::fprintf(
                    stderr,
                    "game-world: --complect wants NICK:NAME of a character, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        for (const auto& nick : castellans)
        {
            if (!make_castellan(world, nick))
            {
                std::fprintf(stderr, "game-world: --castle wants the NICK of a character, got \"%s\"\n", nick.c_str());
                return 2;
            }
        }
        for (const auto& spec : stored)
        {
            if (!add_storage(world, spec))
            {
                std::fprintf(
                    stderr,
                    "game-world: --castle-storage wants NAME:CUR/MAX:COUNT (1-999), got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        // This has to stay ahead of the gatherers and quest givers below: it moves the character,
        // and they put their things on the cell it then stands on.
        for (const auto& nick : anglers)
        {
            if (!make_angler(world, nick))
            {
                std::fprintf(stderr, "game-world: --angler wants the NICK of a character, got \"%s\"\n", nick.c_str());
                return 2;
            }
        }
        for (const auto& nick : hunters)
        {
            if (!make_hunter(world, nick))
            {
                std::fprintf(stderr, "game-world: --hunter wants the NICK of a character, got \"%s\"\n", nick.c_str());
                return 2;
            }
        }
        for (const auto& nick : craftsmen)
        {
            if (!make_craftsman(world, nick))
            {
                std::fprintf(
                    stderr,
                    "game-world: --craftsman wants the NICK of a character, got \"%s\"\n",
                    nick.c_str());
                return 2;
            }
        }
        for (const auto& nick : gatherers)
        {
            if (!make_gatherer(world, nick))
            {
                std::fprintf(
                    stderr,
                    "game-world: --gatherer wants the NICK of a character, got \"%s\"\n",
                    nick.c_str());
                return 2;
            }
        }
        for (const auto& nick : miners)
        {
            if (!make_miner(world, nick))
            {
                std::fprintf(stderr, "game-world: --miner wants the NICK of a character, got \"%s\"\n", nick.c_str());
                return 2;
            }
        }
        for (const auto& nick : quest_givers)
        {
            if (!make_quest_giver(world, nick))
            {
                std::fprintf(
                    stderr,
                    "game-world: --quest-giver wants the NICK of a character, got \"%s\"\n",
                    nick.c_str());
                return 2;
            }
        }
        // --carry: a usable elixir or food of the special view, one use a
        // piece; --potion: a potion of the potions tab, for the belt;
        // --scroll: a scroll of the scrolls tab, used on another player.
        const CarriedKind carried_kinds[] = {
            {"--carry", &carried, gw::Item{.im = 6, .durability = 1, .usable = true}},
            {"--potion", &potions, gw::Item{.tab = 27}},
            {"--scroll", &scrolls, gw::Item{.tab = 28, .w28 = 27}},
        };
        // Piles are spread out here and not in add_carried, which puts its whole count into one
        // row. "Странник:Кольцо:3" becomes three calls with "Странник:Кольцо:1", so three rows
        // with a count of 1.
        for (const auto& spec : piles)
        {
            // One copy a row, each with its own uid, as the game lists them.
            const auto last = spec.rfind(':');
            // Without any colon the count is left empty, which makes the spec fail below before
            // `last` is used to cut it.
            const std::string count = last == std::string::npos ? std::string() : spec.substr(last + 1);
            // At most three digits and nothing else, so stoi can't throw and the result lies
            // between 0 and 999. "000" passes here, but gives no copies and is refused.
            const bool number =
                !count.empty() && count.size() <= 3 && count.find_first_not_of("0123456789") == std::string::npos;
            const int copies = number ? std::stoi(count) : 0;
            // Starting from whether there is anything to add makes a count of 0 an error as well.
            // The loop stops at the first copy that fails; nick and name are checked inside
            // add_carried, so a bad one fails on the first copy and nothing has been added.
            bool added = copies > 0;
            for (int i = 0; added && i < copies; ++i)
            {
                added = add_carried(world, spec.substr(0, last) + ":1", gw::Item{});
            }
            if (!added)
            {
                std::fprintf(
                    stderr,
                    "game-world: --pile wants NICK:NAME:COUNT (1-999) of a character, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        // The three options differ only in their template item, so one loop serves them all. They
        // are handled in the table's order, not in that of the command line.
        for (const CarriedKind& kind : carried_kinds)
        {
            for (const auto& spec : *kind.specs)
            {
                // A new copy for each spec, so that the changes for a special scroll or potion
                // below don't carry over to the next one.
                gw::Item item = kind.item;
                // The reveal scroll is read on the spot, not on another player;
                // the invisibility potion is drunk through its magicreform call.
                if (kind.specs == &scrolls && spec.find(":Свиток Обнаружения:") != std::string::npos)
                {
                    // The name was searched with a colon on each side, so it has to match in full:
                    // "NICK:Свиток Обнаружения:2" gets this value, while a longer name that merely
                    // contains it keeps the template's 27.
                    item.w28 = gw::REVEAL_W28;
                }
                // The same full match for the one potion that isn't treated as a plain belt
                // potion. Others keep the template as it is.
                if (kind.specs == &potions && spec.find(":Зелье Невидимости:") != std::string::npos)
                {
                    item.durability = 1;
                    item.magicreform = true;
                }
                if (!add_carried(world, spec, item))
                {
                    std::fprintf(
                        stderr,
                        "game-world: %s wants NICK:NAME:COUNT (1-999) of a character, got \"%s\"\n",
                        kind.option,
                        spec.c_str());
                    return 2;
                }
            }
        }
        for (const auto& spec : patients)
        {
            if (!add_patient(world, spec))
            {
                std::fprintf(
                    stderr,
                    "game-world: --patient wants NICK:KIND (light, medium, hard, battle) of a character, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        // The extra paths are added before the address is printed, so a caller that waits for that
        // line finds them in place.
        if (arena)
        {
            open_arena(world);
        }
        if (trade_pages)
        {
            open_dealer(world);
            open_market_tent(world);
        }
        if (inspect)
        {
            open_inspection(world);
        }
        world.edit([&](gw::WorldState& state) {
            for (const auto& name : treasury)
            {
                // The size is read before the push, so each name gets the next number, and naming
                // an item twice gives two entries with different uids.
                const auto uid = 9001 + static_cast<std::uint64_t>(state.treasury.size());
                state.treasury.push_back(gw::Item{.uid = uid, .name = name, .count = 1});
            }
        });
        for (const auto& spec : chat_lines)
        {
            // The nick isn't looked up: the line is built from a character made on the spot with
            // nothing but its nick, so the speaker need not exist in the world. The text may hold
            // colons but may not be empty.
            const auto colon = spec.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size())
            {
                std::fprintf(stderr, "game-world: --chat wants NICK:TEXT, got \"%s\"\n", spec.c_str());
                return 2;
            }
            (void)world.post_chat(
                gw::pages::own_chat_line({.nick = spec.substr(0, colon)}, spec.substr(colon + 1), world.now_ms()));
        }
        // The game's lines are added after all --chat lines, even if they came first on the
        // command line. There is nothing to split, so the text is taken as it is.
        for (const auto& text : system_lines)
        {
            (void)world.post_chat(gw::pages::system_chat_line(text, world.now_ms()));
        }
        world.edit([&](gw::WorldState& state) { state.chat_backlog = chat_backlog; });
        for (const auto& spec : card_clans)
        {
            if (!set_card_clan(world, spec))
            {
                std::fprintf(
                    stderr,
                    "game-world: --card-clan wants NICK:SIGN:NAME of a character, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        for (const auto& spec : masses)
        {
            if (!set_mass(world, spec))
            {
                std::fprintf(
                    stderr,
                    "game-world: --mass wants NICK:CUR/MAX of a character, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        for (const auto& spec : card_aligns)
        {
            if (!set_card_align(world, spec))
            {
                std::fprintf(
                    stderr,
                    "game-world: --card-align wants NICK:N of a character, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
        }
        // Comes after the patients, so that for a nick given to both options this session is the
        // one that stays.
        for (const auto& nick : online)
        {
            if (!set_online(world, nick))
            {
                std::fprintf(stderr, "game-world: --online wants the NICK of a character, got \"%s\"\n", nick.c_str());
                return 2;
            }
        }
        // Both tuples must have the same type to stand in one list. They do, although the option
        // names differ in length, because the deduced tuple holds each name as a pointer to
        // characters, not as an array.
        for (const auto& [option, specs, field] :
             {std::tuple{"--card-location", &card_locations, &gw::Character::card_location},
              std::tuple{"--card-fight", &card_fights, &gw::Character::card_fight}})
        {
            for (const auto& spec : *specs)
            {
                if (!set_card_text(world, spec, field))
                {
                    std::fprintf(
                        stderr,
                        "game-world: %s wants NICK:TEXT of a character, got \"%s\"\n",
                        option,
                        spec.c_str());
                    return 2;
                }
            }
        }
        // Declared outside the condition so that the host lives until the end of the block, past
        // the wait for the signal. Whether it holds a value also tells the later steps if
        // --service was given.
        std::optional<gw::city::ServiceHost> service_host;
        if (service)
        {
            service_host.emplace();
            service_host->put_samples();
            // The city's two scripts are served by the game world itself, while the sample files
            // lie on the separate host.
            gw::city::serve_city_api(world, gw::city::sample_wars(), gw::city::sample_buildings());
        }
        for (const auto& spec : service_files)
        {
            const auto colon = spec.find(':');
            // The path must start with a slash, which also rules out an empty one, and it ends at
            // the first colon, so the text may hold colons or be empty. The first test guards the
            // use of the host below: without --service there is none.
            if (!service_host || colon == std::string::npos || !spec.starts_with('/'))
            {
                std::fprintf(
                    stderr,
                    "game-world: --service-file wants --service and /PATH:TEXT, got \"%s\"\n",
                    spec.c_str());
                return 2;
            }
            if (service_utf8)
            {
                service_host->put_utf8(spec.substr(0, colon), spec.substr(colon + 1));
            }
            else
            {
                service_host->put(spec.substr(0, colon), spec.substr(colon + 1));
            }
        }
        std::unique_ptr<test_support::mine_map::MineMapService> maps;
        std::optional<ChatFollower> chat;
        if (chat_service)
        {
            // The first spec was accepted by add_character, so it does have a colon with a nick in
            // front of it. Password and flash part are cut off here.
            const auto colon = characters.front().find(':');
            // Built in place, as the follower's callback keeps its address.
            chat.emplace(world, characters.front().substr(0, colon));
            // "POST /__chat_service/refuse_signins" with "count": the chat
            // double refuses that many sign-ins, however good.
            world.on(
                "POST",
                "/__chat_service/refuse_signins",
                [&chat](const gw::WorldRequest& request, gw::WorldState&) {
                    const auto text = request.field("count").value_or("1");
                    // Without "count" one sign-in is refused. Text that doesn't start with a
                    // number, or one too large for an int, is answered with a 400 and changes
                    // nothing.
                    int count = 0;
                    if (std::from_chars(text.data(), text.data() + text.size(), count).ec != std::errc{})
                    {
                        return test_support::Reply{.status = 400, .headers = {}, .body = "count wanted"};
                    }
                    chat->refuse_next_signins(count);
                    return plain("ok");
                });
        }
        // Callers tell the addresses apart by their position, so the order is fixed: world,
        // service host, mine map, chat. A double that wasn't asked for prints no line, and the
        // following ones move up.
        std::printf("%s\n", world.base_url().c_str());
        if (service_host)
        {
            std::printf("%s\n", service_host->base_url().c_str());
        }
        if (mine_map)
        {
            // Held by a pointer declared outside the condition, so the service keeps running
            // during the wait below.
            maps = std::make_unique<test_support::mine_map::MineMapService>();
            std::printf("%s\n", maps->base_url().c_str());
        }
        if (chat)
        {
            std::printf("%s\n", chat->base_url().c_str());
        }
        // When stdout is a pipe, the lines stay in the buffer, and the process now sleeps until it
        // is stopped. Without the flush, a test waiting for the address would never see it.
        std::fflush(stdout);
        int signal = 0;
        // The main thread waits here while the world and the doubles answer requests. Either
        // signal ends the wait, and which one it was makes no difference; leaving the block then
        // destroys everything in reverse order.
        sigwait(&stop, &signal);
    }
    catch (const std::exception& error)
    {
        // Exceptions from the setup end up here as one line on stderr. The world has already been
        // destroyed by then, since it was declared inside the try block.
        std::fprintf(stderr, "game-world: %s\n", error.what());
        return 1;
    }
    return 0;
}
