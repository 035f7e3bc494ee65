/*
 * Plays the server side of a siege for tests: a tower's bidding queue or a fort's attack requests,
 * whichever `Siege::shown` selects. Loading the main page drops the character's old codes and
 * issues fresh ones. The ajax handlers check those codes, change the shared `Siege` and answer
 * with its new status and new codes. A test holds the same `Siege` through a shared pointer, so it
 * can change the state between requests, and it calls the draw and the chat announcement itself.
 * Text stays UTF-8 until the reply is built, where it becomes windows-1251.
 */
#include "support/game_world/plugins/auto_siege/siege.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/cp1251.hpp"
#include "support/game_world/plugins/battle/battle.hpp"

namespace test_support::game_world::siege
{

namespace
{

using nlohmann::json;

// Keys into `Character::codes`. The tower and the fort share the add key, which works because one
// page is shown at a time and loading it clears the map.
constexpr std::string_view ADD_KEY = "siege:add";
constexpr std::string_view STATUS_KEY = "siege:status";
constexpr std::string_view UP_KEY = "siege:up";
constexpr std::string_view EFFECT_KEY = "siege:effect";

// Cyrillic is left unescaped so that `html` can encode it later, and invalid UTF-8 is replaced,
// where the default handler would throw.
std::string dump(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string page(std::string_view title, std::string_view script)
{
    return fmt::format(
        "<html><head><meta charset=\"windows-1251\"><title>{}</title></head><body>\n<script>\n{}</script>\n</body>"
        "</html>\n",
        title,
        script);
}

// The tower's queue in the order the requests were made, not by money. A request with an empty
// nick is a rival's and shows as player "0".
json queue_of(const Tower& tower)
{
    json rows = json::array();
    for (const auto& request : tower.requests)
    {
        rows.push_back({{"player", request.nick.empty() ? "0" : request.nick}, {"money", request.money}});
    }
    return {{"activeStatus", 1}, {"totalRequests", tower.requests.size()}, {"requests", rows}};
}

// True when the request carries a code and it equals the one last issued under `key`. A match does
// not use the code up: it holds until a new one overwrites it or the main page clears the map.
bool code_is(const Character& character, std::string_view key, const std::optional<std::string>& code)
{
    const auto found = character.codes.find(std::string(key));
    return code && found != character.codes.end() && found->second == *code;
}

// A refusal is an ordinary JSON reply, {"m":["text"]}, with no status and no new codes, so the
// codes the client already has stay valid.
std::string refusal(std::string_view text)
{
    return dump(json{{"m", json::array({text})}});
}

// Answers the tower's actions. Each accepted one returns the whole queue and a new raise code; the
// main page issues none, so a client must get its first from a status or add reply.
std::string tower_ajax(const WorldRequest& request, WorldState& world, Character& character, Tower& tower)
{
    const auto action = request.field("action").value_or("");
    const auto code = request.field("vcode");
    const auto own = std::ranges::find(tower.requests, character.nick, &TowerRequest::nick);
    if (action == "getStatus")
    {
        if (!code_is(character, STATUS_KEY, code))
        {
            return refusal("Неверный код");
        }
    }
    else if (action == "requestAdd")
    {
        if (!code_is(character, ADD_KEY, code))
        {
            return refusal("Неверный код");
        }
        // One request per nick. The search ran before the insertion below, which may move the
        // vector's elements, so `own` must not be used after it.
        if (own != tower.requests.end())
        {
            return refusal("Вы уже подали заявку");
        }
        tower.requests.push_back({.nick = character.nick, .money = 0});
    }
    else if (action == "requestUp")
    {
        if (!code_is(character, UP_KEY, code) || own == tower.requests.end())
        {
            return refusal("Неверный код");
        }
        // A raise adds a fixed 1000, then the richest rival answers with the next scripted move.
        // With moves {2000, 500} the first raise gives that rival 2000, the second 500, and later
        // ones get no answer.
        own->money += 1000;
        if (tower.bids < tower.moves.size())
        {
            auto top = tower.requests.end();
            for (auto it = tower.requests.begin(); it != tower.requests.end(); ++it)
            {
                // The strict comparison leaves a tie with the rival who is earlier in the queue.
                if (it->nick.empty() && (top == tower.requests.end() || it->money > top->money))
                {
                    top = it;
                }
            }
            if (top != tower.requests.end())
            {
                top->money += tower.moves[tower.bids];
            }
        }
        // Counts every accepted raise, even when no rival was there to answer, so `moves` is
        // indexed by raise number and a move without a rival is skipped for good.
        ++tower.bids;
    }
    else
    {
        return refusal("Неизвестное действие");
    }
    const std::string up = world.new_code();
    character.codes[std::string(UP_KEY)] = up;
    return dump(json{{"s", queue_of(tower)}, {"a", {{"upRequest", up}}}});
}

// The fort's status as the page and each accepted ajax reply show it. The times left, 60 and 300,
// are constants and do not count down.
json fort_status(const Fort& fort)
{
    json rows = json::array();
    for (const auto& request : fort.requests)
    {
        rows.push_back({{"id", request.id}, {"left", 60}, {"fightid", request.fight}, {"signname", "x"}});
    }
    return {
        {"siegeStatus", fort.phase},
        {"siegeAttPoints", fort.attack_wins},
        {"siegeDefPoints", fort.defence_wins},
        {"nextStatusTimeLeft", 300},
        {"isOwner", fort.owned ? 1 : 0},
        {"ownerSignId", fort.bots ? "bots" : "s17"},
        {"owner", {{"effect", fort.effect}}},
        {"req", rows}};
}

// Issues new add and effect codes, which makes the previous ones stale, and one code per request
// that has no fight yet: "cancel_7" for an own request 7, "confirm_7" for another's. The same
// string is the key in `codes` and in the JSON, and `fort_ajax` rebuilds it to check a
// confirmation.
json fort_actions(WorldState& world, Character& character, const Fort& fort)
{
    json actions = json::object();
    const std::string add = world.new_code();
    character.codes[std::string(ADD_KEY)] = add;
    actions["addRequest"] = add;
    const std::string effect = world.new_code();
    character.codes[std::string(EFFECT_KEY)] = effect;
    actions["applyEffect"] = effect;
    for (const auto& request : fort.requests)
    {
        if (request.fight != 0)
        {
            continue;
        }
        const std::string key = fmt::format("{}_{}", request.own ? "cancel" : "confirm", request.id);
        const std::string code = world.new_code();
        character.codes[key] = code;
        actions[key] = code;
    }
    return actions;
}

// Answers the fort's actions. A refusal returns before anything changes; an accepted action
// changes the fort first, so the status and codes built at the end already include it.
std::string fort_ajax(const WorldRequest& request, WorldState& world, Character& character, Fort& fort)
{
    const auto action = request.field("action").value_or("");
    const auto code = request.field("vcode");
    // Comes before any code check, so a lost session answers the same to every action and leaves
    // the fort untouched.
    if (fort.session_gone)
    {
        return R"({"error":"session"})";
    }
    json reply = json::object();
    if (action == "requestAdd")
    {
        if (!code_is(character, ADD_KEY, code))
        {
            return refusal("Неверный код");
        }
        if (fort.scrolls == 0)
        {
            return refusal("У вас нет свитка осады");
        }
        --fort.scrolls;
        const std::uint64_t id = fort.next_id++;
        // Against bots the fight exists at once: request 5 gets fight 9005. Otherwise fight 0
        // marks the request as still waiting.
        fort.requests.push_back({.id = id, .fight = fort.bots ? id + 9000 : 0, .own = true});
        reply["r"] = {{"requestId", id}};
    }
    else if (action == "requestConfirm")
    {
        const auto id = request.field("requestId").value_or("");
        // Ids are compared as text, so a missing or malformed one matches nothing and needs no
        // parsing. Own requests and those already in a fight cannot be confirmed.
        const auto it = std::ranges::find_if(fort.requests, [&](const FortRequest& r) {
            return std::to_string(r.id) == id && r.fight == 0 && !r.own;
        });
        if (it == fort.requests.end() || !code_is(character, "confirm_" + id, code))
        {
            return refusal("Заявка не найдена");
        }
        it->fight = it->id + 9000;
        reply["r"] = 1;
    }
    else if (action == "applyEffect")
    {
        // The effect can be applied only to an owned fort in phase 0.
        if (!code_is(character, EFFECT_KEY, code) || !fort.owned || fort.phase != 0)
        {
            return refusal("Статуя недоступна");
        }
        fort.effect = 3600;
        reply["r"] = 1;
    }
    else
    {
        return refusal("Неизвестное действие");
    }
    reply["s"] = fort_status(fort);
    reply["a"] = fort_actions(world, character, fort);
    return dump(reply);
}

Reply html(const std::string& utf8)
{
    return Reply{
        .status = 200,
        .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
        .body = common::cp1251::encode(utf8)};
}

// Clearing first invalidates every code the character held, including those from other pages, so
// the codes must be issued after it.
std::string main_page(WorldState& world, Character& character, Siege& siege)
{
    character.codes.clear();
    if (siege.shown == Shown::Tower)
    {
        const std::string add = world.new_code();
        const std::string status = world.new_code();
        character.codes[std::string(ADD_KEY)] = add;
        character.codes[std::string(STATUS_KEY)] = status;
        return page(
            siege.tower.name,
            fmt::format(
                "view_citydef();\nvar objInfo = {};\nvar objStatus = {};\nvar objActions = {};\n",
                dump(json{{"name", siege.tower.name}}),
                dump(queue_of(siege.tower)),
                dump(json{{"addRequest", add}, {"getStatus", status}})));
    }
    return page(
        siege.fort.name,
        fmt::format(
            "view_outpost();\nvar objInfo = {};\nvar objStatus = {};\nvar objActions = {};\n",
            dump(json{{"name", siege.fort.name}, {"ownerName", siege.fort.owner}, {"effectName", "Сила камня"}}),
            dump(fort_status(siege.fort)),
            dump(fort_actions(world, character, siege.fort))));
}

} // namespace

// Both handlers hold a copy of the shared pointer, which keeps the siege alive as long as they are
// registered.
void install(GameWorld& world, std::shared_ptr<Siege> siege)
{
    const auto main = [siege](const WorldRequest& request, WorldState& state) {
        Character* character = state.by_session(request);
        if (character == nullptr)
        {
            return html("<html>session</html>");
        }
        // A running fight takes precedence: when the battle code has an answer, the siege page is
        // not built and the character's siege codes are not cleared here.
        if (auto fight = battle::answer(request, state, *character, request.at_ms))
        {
            return html(*fight);
        }
        return html(main_page(state, *character, *siege));
    };
    world.on("GET", "/main.php", main);
    const auto event = [siege](const WorldRequest& request, WorldState& state) {
        Character* character = state.by_session(request);
        if (character == nullptr)
        {
            return html("F5");
        }
        const auto type = request.field("type").value_or("");
        // The request's type must match the building shown; a tower request while the fort is
        // shown gets the refusal at the end.
        if (type == "citydef" && siege->shown == Shown::Tower)
        {
            return html(tower_ajax(request, state, *character, siege->tower));
        }
        if (type == "outpost" && siege->shown == Shown::Fort)
        {
            // The outage is checked before `fort_ajax`, so a request that gets the 502 changes
            // nothing and its codes remain usable.
            if (siege->fort.server_down)
            {
                return Reply{.status = 502, .headers = {}, .body = "bad gateway"};
            }
            return html(fort_ajax(request, state, *character, siege->fort));
        }
        return html(refusal("Вы не в здании"));
    };
    world.on("GET", "/gameplay/ajax/event.php", event);
    world.on("POST", "/gameplay/ajax/event.php", event);
}

// Every kind above 2 gives the watchtower text.
std::string announcement_text(std::uint8_t kind)
{
    switch (kind)
    {
        case 0:
            return "Внимание! Форпост атакован без артефактов! Защитники, в башню!";
        case 1:
            return "Внимание! Форпост атакован с артефактами! Защитники, в башню!";
        case 2:
            return "Внимание! Октал атакован! Защитники, к оружию!";
        default:
            return "Внимание! Защитникам дозорной башни собраться у башни!";
    }
}

std::uint32_t announce(GameWorld& world, std::uint8_t kind, std::string_view time)
{
    return world.post_chat(fmt::format("<font class=chattime>{}</font> {}", time, announcement_text(kind)));
}

// Picks the tower's fighters by money, records them in `draws` and starts a fight if `nick` is
// among them, which is also the result. The queue itself is neither reordered nor emptied.
bool draw(WorldState& world, Tower& tower, std::string_view nick)
{
    std::vector<const TowerRequest*> order;
    for (const auto& request : tower.requests)
    {
        order.push_back(&request);
    }
    // Highest money first; the stable sort lets the earlier request win a tie. With bids 1000,
    // 3000, 1000 and two places, the second and first requests are drawn.
    std::ranges::stable_sort(order, [](const TowerRequest* a, const TowerRequest* b) { return a->money > b->money; });
    std::vector<std::string> fighters;
    bool drawn = false;
    for (std::size_t i = 0; i < order.size() && i < tower.fighters; ++i)
    {
        fighters.push_back(order[i]->nick);
        drawn = drawn || order[i]->nick == nick;
    }
    // Recorded before the fight id is formed, because the id uses the new count: the first draw
    // gives "77501".
    tower.draws.push_back(std::move(fighters));
    if (drawn)
    {
        battle::start_fight(
            world,
            nick,
            battle::Fight{.fight_id = fmt::format("775{:02}", tower.draws.size()), .enemy_name = "Осаждающий"});
    }
    return drawn;
}

} // namespace test_support::game_world::siege
