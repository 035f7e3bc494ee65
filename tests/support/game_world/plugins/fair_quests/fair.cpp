/*
 * Answers the requests of buildings on the map, a DNV exchange and a quest giver, as HTML, as JSON
 * or as text parts split by '@' and '^'. Codes printed into a reply are stored in character.codes,
 * and holds compares them with what the next request brings, so a building's page comes before its
 * shop list, and the list before a purchase. Drawing a building's page or the exchange drops all
 * earlier codes. The building is looked up from the character's cell on each request. Money, goods
 * and quest states change only after the checks have passed.
 */
#include "support/game_world/plugins/fair_quests/fair.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/game_world/plugins/castle/castle.hpp"

namespace test_support::game_world::fair
{

namespace
{

using nlohmann::json;

constexpr std::string_view DNV_TITLE = "Биржа покупки DNV за NV";

std::string dump(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Title and body are inserted as they are, without escaping, since the body is markup already.
std::string html_page(std::string_view title, std::string_view body)
{
    return fmt::format(
        "<html><head><meta charset=\"windows-1251\"><title>{}</title></head><body>\n{}\n</body></html>\n",
        title,
        body);
}

std::string_view marker_of(TileBuildingKind kind)
{
    // Without a default branch, compilers that warn about unhandled enumerators will point here
    // when a kind is added.
    switch (kind)
    {
        case TileBuildingKind::Castle:
            return "view_castle();";
        case TileBuildingKind::Tower:
            return "view_citydef();";
        case TileBuildingKind::Shop:
            return "view_shop();";
        case TileBuildingKind::Pier:
            return "view_moor();";
        case TileBuildingKind::Fort:
            return "view_outpost();";
    }
    return "";
}

// Compares without using the code up: it keeps working until it is replaced or the codes are
// cleared.
bool holds(const Character& character, const std::string& key, const std::optional<std::string>& code)
{
    const auto it = character.codes.find(key);
    return code && !code->empty() && it != character.codes.end() && it->second == *code;
}

std::uint32_t carried(const Character& character, const std::string& name)
{
    std::uint32_t total = 0;
    for (const Item& item : character.inventory)
    {
        // The whole && expression is the condition of the ?:, so worn items and other names add 0.
        total += item.name == name && item.worn_slot.empty() ? item.count : 0;
    }
    return total;
}

// Takes up to count pieces across several stacks: 3 out of stacks of 2 and 2 leaves 0 and 1. It
// does not report a shortage, so the caller has to make sure beforehand that enough is carried.
void take_items(Character& character, const std::string& name, std::uint32_t count)
{
    for (Item& item : character.inventory)
    {
        if (count == 0)
        {
            break;
        }
        if (item.name == name && item.worn_slot.empty())
        {
            const std::uint32_t taken = std::min(item.count, count);
            item.count -= taken;
            count -= taken;
        }
    }
    // Emptied stacks go after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(character.inventory, [](const Item& item) { return item.count == 0; });
}

// Mode 1 is a quest not yet taken, 2 a taken one whose items are all carried, 3 a taken one still
// short of items. It is worked out from the bag on each call, so with 3 wanted, going from 3
// carried to 2 turns mode 2 back into 3.
int quest_mode(const FairQuestOffer& quest, const Character& character)
{
    if (!quest.taken)
    {
        return 1;
    }
    return carried(character, quest.item) >= quest.count ? 2 : 3;
}

std::string quest_reply(const std::string& text, int mode, std::uint32_t id)
{
    // Three parts split by '@': the word QUEST, an array with the text, and an array with the
    // picture and the mode, button caption and quest id. Mode 0 ends the talk, so its caption is
    // empty.
    return "QUEST@" + dump(json::array({text})) + "@" +
           dump(json::array({"fair.gif", json::array({mode, mode == 0 ? "" : "Дальше", id})}));
}

std::string quest_list(const WorldState& world)
{
    std::string links;
    for (const FairQuestOffer& quest : world.fair_quests)
    {
        // Finished quests are left out. When none remain the reply keeps its shape, with an empty
        // text.
        if (!quest.done)
        {
            links += fmt::format("<a href=\"#\" onclick=\"QSel({})\">{}</a><br>", quest.id, quest.title);
        }
    }
    return "QUEST@" + dump(json::array({links})) + "@" + dump(json::array({"fair.gif", json::array({0, "", 0})}));
}

std::string shop_listing(WorldState& world, Character& character, const TileBuildingSpot& shop, std::string_view status)
{
    std::string items;
    for (const ShopGoods& goods : shop.goods)
    {
        // Every listing gives its rows new codes under the same keys, so a purchase has to use the
        // latest listing, including the one that answered the purchase before it.
        const std::string code = world.new_code();
        character.codes[fmt::format("shop-row:{}", goods.w_uid)] = code;
        items += fmt::format(
            "<font class=nickname><b>{}</b></font> <input type=button value=\"Купить\" "
            "onclick=\"shop_item_buy({},'{}')\"> (количество: {}/100) <b>Цена</b>: {} NV<br>",
            goods.name,
            goods.w_uid,
            code,
            goods.stock,
            goods.price);
    }
    // The status brings its own '@', as in "OK@", and stands between two '^'. shown_money, when
    // set, changes just the sum displayed; purchases are checked against character.money.
    return fmt::format(
        "{}@{}^У Вас с собой {} NV^items^{}^{}",
        shop.pg_id,
        shop.name,
        character.shown_money.value_or(std::to_string(character.money)),
        status,
        items);
}

} // namespace

// Gives the first building on the cell, or null. The pointer leads into world.tile_buildings and
// holds only until that container changes.
TileBuildingSpot* tile_building_at(WorldState& world, Cell cell)
{
    const auto it = std::ranges::find(world.tile_buildings, cell, &TileBuildingSpot::cell);
    return it == world.tile_buildings.end() ? nullptr : &*it;
}

std::string tile_building_page(WorldState& world, Character& character)
{
    // Must come before the codes below are issued, including the castle storage's, or they would
    // be wiped with the old ones.
    character.codes.clear();
    const TileBuildingSpot* spot = tile_building_at(world, character.cell);
    // A cell without a building still gets a page, with a general name, an empty marker and the
    // way out.
    const std::string name = spot == nullptr ? std::string("Здание") : spot->name;
    const std::string up = world.new_code();
    character.codes["up"] = up;
    std::string script = fmt::format(
        "<script>\n{}\nvar mapbt = {};\n",
        spot == nullptr ? std::string_view() : marker_of(spot->kind),
        dump(json::array({json::array({"up", "Выйти", up})})));
    if (spot != nullptr && spot->kind == TileBuildingKind::Shop)
    {
        // This code opens the goods list: shop_ajax asks for it in "shop_show_items".
        const std::string listing = world.new_code();
        character.codes[std::string(SHOP_LIST_KEY)] = listing;
        script +=
            fmt::format("var pg_id = {};\nvar basic_act = {};\n", spot->pg_id, dump(json::array({"shop", listing})));
    }
    // A castle without effects gets no opening code; castle_ajax refuses its tower requests on the
    // same condition.
    if (spot != nullptr && spot->kind == TileBuildingKind::Castle && !spot->mage_tower.empty())
    {
        const std::string open = world.new_code();
        character.codes[std::string(MTOWER_OPEN_KEY)] = open;
        script += fmt::format("var ba = {{mtower: \"{}\"}};\n", open);
    }
    script += "</script>";
    // A castle's page defines the game's castle scripts before it calls them.
    const std::string storage = spot != nullptr && spot->kind == TileBuildingKind::Castle
                                    ? castle::storage_page_part(world, character)
                                    : std::string();
    return html_page(name, fmt::format("<b>{}</b>\n{}{}", name, storage, script));
}

std::string castle_ajax(const WorldRequest& request, WorldState& world, Character& character)
{
    // Storage requests are tried first and answered before the cell is looked at; an empty
    // optional means the request is for something else.
    if (auto storage = castle::storage_ajax(request, world, character))
    {
        return std::move(*storage);
    }
    TileBuildingSpot* spot = tile_building_at(world, character.cell);
    if (spot == nullptr || spot->kind != TileBuildingKind::Castle || spot->mage_tower.empty())
    {
        return dump(json{{"error", "Вы не в замке"}});
    }
    if (request.field("action") == "building" && request.field("building") == "mtower")
    {
        if (!holds(character, std::string(MTOWER_OPEN_KEY), request.field("vcode")))
        {
            return dump(json{{"error", "Неверный код"}});
        }
        // Opening the tower yields a second code, the one "mtowerApply" asks for. The opening code
        // stays, so the tower can be opened again, which replaces the buying code.
        const std::string buy = world.new_code();
        character.codes[std::string(MTOWER_BUY_KEY)] = buy;
        json effects = json::object();
        for (const auto& effect : spot->mage_tower)
        {
            effects[std::to_string(effect.id)] = json{{"price", std::to_string(effect.price)}};
        }
        return dump(json{{"r", {{"vcode", buy}, {"type", "1"}, {"effects", effects}}}});
    }
    if (request.field("action") == "mtowerApply")
    {
        if (!holds(character, std::string(MTOWER_BUY_KEY), request.field("vcode")))
        {
            return dump(json{{"error", "Неверный код"}});
        }
        std::vector<std::uint32_t> wanted;
        std::uint64_t cost = 0;
        const std::string list = request.field("effects").value_or("");
        // The <= lets the piece after the last comma be read. For "3,7" the pieces start at 0 and
        // 2, and at becomes 4, past the size of 3. An empty list makes one pass with an empty
        // piece, which matches no effect and fails.
        for (std::size_t at = 0; at <= list.size();)
        {
            // Without a further comma find gives npos, and min turns it into the end of the text.
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const std::string one = list.substr(at, comma - at);
            const auto effect = std::ranges::find_if(spot->mage_tower, [&](const MageTowerEffect& e) {
                // Ids are compared as text, so "03" does not pass for 3 and no number has to be
                // parsed.
                return std::to_string(e.id) == one;
            });
            if (effect == spot->mage_tower.end())
            {
                return dump(json{{"ar", {"FAIL", "Эффект недоступен"}}});
            }
            // An id named twice is recorded twice and paid for twice.
            wanted.push_back(effect->id);
            cost += effect->price;
            at = comma + 1;
        }
        // Nothing has been changed up to here, so an unknown effect or too little money leaves
        // both the character and the tower as they were.
        if (cost > character.money)
        {
            return dump(json{{"ar", {"FAIL", "Недостаточно денег"}}});
        }
        character.money -= cost;
        spot->mage_tower_bought.insert(spot->mage_tower_bought.end(), wanted.begin(), wanted.end());
        return dump(json{{"ar", {"SUCCESS", "Эффекты куплены"}}});
    }
    return dump(json{{"error", ""}});
}

// Handles a bid if there is one, then draws the offers that remain. The answer fills either the
// page or the redirect and leaves the other empty.
ExchangeAnswer exchange_request(const WorldRequest& request, WorldState& world, Character& character)
{
    if (const auto bid = request.field("bid"))
    {
        const auto offer = std::ranges::find_if(world.dnv_offers, [&](const DnvExchangeOffer& o) {
            return std::to_string(o.bid) == *bid;
        });
        // An offer that is gone and a wrong code share one message; too little money has another.
        // Both redirects leave the codes of the page already shown in place.
        if (offer == world.dnv_offers.end() || !holds(character, "dnv:" + *bid, request.field("vcode")))
        {
            return {.page = {}, .redirect = "/main.php?msg=2"};
        }
        if (offer->cost > character.money)
        {
            return {.page = {}, .redirect = "/main.php?msg=1"};
        }
        // The number is copied before the erase, which invalidates the iterator. The money is
        // compared above but not reduced here.
        world.dnv_bids.push_back(offer->bid);
        world.dnv_offers.erase(offer);
    }
    // Comes after the bid, whose code was issued with the previous page and had to be found first.
    character.codes.clear();
    std::string rows = "<tr><th>DNV</th><th>Курс</th><th>NV</th><th></th></tr>\n";
    for (const DnvExchangeOffer& offer : world.dnv_offers)
    {
        const std::string code = world.new_code();
        character.codes[fmt::format("dnv:{}", offer.bid)] = code;
        rows += fmt::format(
            "<tr><td>{}</td><td><b>{}</b></td><td>{}</td><td><input type=button value=\"Оставить заявку\" "
            "onclick=\"location='main.php?mselect=12&amp;bid={}&amp;vcode={}'\"></td></tr>\n",
            offer.amount,
            offer.rate,
            offer.cost,
            offer.bid,
            code);
    }
    const std::string back = world.new_code();
    character.codes["ret"] = back;
    return {
        .page = html_page(
            DNV_TITLE,
            fmt::format(
                "<h3>{}</h3>\n<table>\n{}</table>\n<input type=button value=\"Вернуться\" "
                "onclick=\"location='main.php?get_id=56&act=10&go=ret&vcode={}'\">",
                DNV_TITLE,
                rows,
                back)),
        .redirect = {}};
}

std::string quest_ajax(const WorldRequest& request, WorldState& world, Character& character)
{
    // The character has to be out on the map at the giver's cell, besides holding the code;
    // standing inside a building there is not enough.
    if (world.quest_giver != character.cell || character.place != Place::Map ||
        !holds(character, std::string(QUEST_KEY), request.field("vcode")))
    {
        return "ERROR@Здесь нет квестов";
    }
    const auto qid = request.field("qid");
    // This refusal concerns the menu alone; a request that names a quest passes it by.
    if (!qid && !world.quest_menu_refusal.empty())
    {
        return "ERROR@" + world.quest_menu_refusal;
    }
    const auto quest = std::ranges::find_if(world.fair_quests, [&](const FairQuestOffer& q) {
        // No match is found without a qid or for a finished quest, so both cases end in the list
        // below.
        return qid && !q.done && std::to_string(q.id) == *qid;
    });
    if (quest == world.fair_quests.end())
    {
        return quest_list(world);
    }
    const std::string act = request.field("act").value_or("");
    // With an "r" field the request only looks at the quest, and its act is ignored.
    const bool selecting = request.field("r").has_value();
    // Taking needs mode 1, so a repeated act 1 falls through to the description below. A refusal
    // leaves the quest untaken, so it can be asked for again.
    if (!selecting && act == "1" && quest_mode(*quest, character) == 1)
    {
        if (!quest->refusal.empty())
        {
            return "ERROR@" + quest->refusal;
        }
        quest->taken = true;
        return quest_reply(fmt::format("Задание «{}» принято", quest->title), 0, quest->id);
    }
    // Mode 2 has just confirmed that enough is carried, so take_items removes the full count.
    // Marking the quest done hides it from the search above, and the reward cannot be paid twice.
    if (!selecting && act == "2" && quest_mode(*quest, character) == 2)
    {
        take_items(character, quest->item, quest->count);
        character.money += quest->reward;
        quest->done = true;
        return quest_reply(fmt::format("Задание «{}» выполнено", quest->title), 0, quest->id);
    }
    // Also reached by an act that does not fit the state: act 2 with 2 of 3 items carried repeats
    // the task with mode 3.
    return quest_reply(
        fmt::format("Принесите {} × {}", quest->count, quest->item),
        quest_mode(*quest, character),
        quest->id);
}

std::string shop_ajax(const WorldRequest& request, WorldState& world, Character& character)
{
    TileBuildingSpot* shop = tile_building_at(world, character.cell);
    // Being on the shop's cell is not enough; the character must have entered the building.
    if (shop == nullptr || shop->kind != TileBuildingKind::Shop || character.place != Place::TileBuilding)
    {
        return "ERROR@";
    }
    const std::string action = request.field("action").value_or("");
    if (action == "shop_show_items" && holds(character, std::string(SHOP_LIST_KEY), request.field("vcode")))
    {
        return shop_listing(world, character, *shop, "OK@");
    }
    // A purchase sent by any method but POST ends in the bare error at the bottom.
    if (action == "shop_buy" && request.method == "POST")
    {
        const std::string w_uid = request.field("w_uid").value_or("");
        const auto goods =
            std::ranges::find_if(shop->goods, [&](const ShopGoods& g) { return std::to_string(g.w_uid) == w_uid; });
        // Refused purchases too are answered with a full list, so the client gets new row codes to
        // go on with.
        if (goods == shop->goods.end() || !holds(character, "shop-row:" + w_uid, request.field("vcode")))
        {
            return shop_listing(world, character, *shop, "ERROR@Товар не найден");
        }
        if (goods->stock == 0)
        {
            return shop_listing(world, character, *shop, "ERROR@Товар закончился");
        }
        if (goods->price > character.money)
        {
            return shop_listing(world, character, *shop, "ERROR@Недостаточно денег");
        }
        // One request buys one piece. The checks above keep the stock and the money from going
        // below zero.
        --goods->stock;
        character.money -= goods->price;
        // The piece joins an unworn stack of the same name. When the character has just a worn
        // one, a separate item with its own uid is added.
        const auto bag = std::ranges::find_if(character.inventory, [&](const Item& item) {
            return item.name == goods->name && item.worn_slot.empty();
        });
        if (bag == character.inventory.end())
        {
            character.inventory.push_back(Item{.uid = world.new_uid(), .name = goods->name, .count = 1});
        }
        else
        {
            ++bag->count;
        }
        return shop_listing(world, character, *shop, "OK@");
    }
    return "ERROR@";
}

} // namespace test_support::game_world::fair
