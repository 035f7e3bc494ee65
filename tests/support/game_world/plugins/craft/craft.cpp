/*
 * Answers the requests of a workshop and a dwarf shop, changing the character and the world in
 * place and returning HTML or JSON. Codes printed into a page are stored in character.codes, and
 * selecting, applying and ordering are checked against them. In the workshop the form's code
 * admits act 3, which fills workshop_pick and prints a code per makeable recipe, and act 5 then
 * spends that pick. The dwarf shop hands out order codes with getRecipes and accepts them in
 * craft. Time comes in as now_ms, and resource amounts are compared in thousandths of a unit.
 */
#include "support/game_world/plugins/craft/craft.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace test_support::game_world::craft
{

namespace
{

using nlohmann::json;

constexpr std::string_view FORM_KEY = "workshop:form";

std::optional<std::uint32_t> number(const std::optional<std::string>& text)
{
    // The digit test keeps out signs and spaces, which std::stoul would accept. Nine digits at
    // most means the largest value, 999999999, fits in 32 bits.
    if (!text || text->empty() || !std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; }) ||
        text->size() > 9)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(*text));
}

// A missing or empty code never matches. The stored code is not used up by the check: it stays
// good until another is stored under the same key.
bool holds(const Character& character, const std::string& key, const std::optional<std::string>& code)
{
    const auto it = character.codes.find(key);
    return it != character.codes.end() && code && !code->empty() && it->second == *code;
}

// A "use_" value as the game reads it: units with at most three decimals
// ("1.25"), in thousandths.
std::optional<std::uint32_t> thousandths(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 12)
    {
        return std::nullopt;
    }
    const auto point = text->find('.');
    // Without a point find gives npos, and substr then takes the whole text.
    const std::string whole = text->substr(0, point);
    std::string part = point == std::string::npos ? std::string() : text->substr(point + 1);
    const auto digits = [](const std::string& t) {
        return std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; });
    };
    // Both "1." and ".5" are refused. Six whole digits and three decimals give at most 999999999
    // thousandths, which fits the result.
    if (whole.empty() || whole.size() > 6 || part.size() > 3 || !digits(whole) || !digits(part) ||
        (point != std::string::npos && part.empty()))
    {
        return std::nullopt;
    }
    // Pads on the right, so "1.25" has the part "250" and gives 1250; unpadded it would give 1025.
    // A text without a point gets "000".
    part.resize(3, '0');
    return static_cast<std::uint32_t>(std::stoul(whole) * 1000 + std::stoul(part));
}

// The item's amount in thousandths, the unit that thousandths() and workshop_pick use: count 1
// with res_milli 750 gives 1750.
std::uint32_t stock(const Item& item)
{
    return item.count * 1000 + item.res_milli;
}

// The stock as the game writes it: "3", "1.75".
std::string units(const Item& item)
{
    std::string out = std::to_string(item.count);
    if (item.res_milli != 0)
    {
        // Padding to three digits keeps the leading zeros: 50 thousandths become "050" and then
        // ".05", not ".5". As res_milli is not zero here, a digit is left after the trailing zeros
        // are cut.
        auto part = fmt::format("{:03}", item.res_milli);
        part.erase(part.find_last_not_of('0') + 1);
        out += "." + part;
    }
    return out;
}

// Finds the first unworn stack of the resource that still has stock, or null. Stacks are not added
// together. The pointer leads into the inventory, so it must not be kept across a change to that
// container.
Item* resource(Character& character, std::uint32_t id)
{
    const auto it = std::ranges::find_if(character.inventory, [id](const Item& item) {
        return item.res_id == id && stock(item) > 0 && item.worn_slot.empty();
    });
    return it == character.inventory.end() ? nullptr : &*it;
}

std::string header(const WorkshopPlace& workshop)
{
    return fmt::format(
        "<html><head><meta charset=\"windows-1251\"></head><body>\n<script>var build = "
        "[0,0,0,0,0,0,0,0,\"Лесопилка\",\"{}\"];</script>\n",
        workshop.build_code);
}

// The resource form with a row per resource carried.
std::string form_page(WorldState& world, Character& character, std::uint64_t now_ms)
{
    const std::string code = world.new_code();
    // Replaces the code of the form drawn before, so a selection has to come from the latest form.
    character.codes[std::string(FORM_KEY)] = code;
    std::string page = header(world.workshop);
    if (character.craft_done_ms > now_ms)
    {
        // Rounds up, so 1 ms left shows as 1 and 1001 ms as 2; the timer never shows 0 while the
        // craft is running. The condition above keeps the unsigned subtraction from wrapping.
        page += fmt::format(
            "<script>timeStarting(0, 'craft', {});</script>\n",
            (character.craft_done_ms - now_ms + 999) / 1000);
    }
    page += fmt::format(
        "<form id=\"FRES\" action=\"main.php\" method=\"GET\">\n"
        "<input type=\"hidden\" name=\"get_id\" value=\"6\">\n"
        "<input type=\"hidden\" name=\"rtype\" value=\"{}\">\n"
        "<input type=\"hidden\" name=\"vcode\" value=\"{}\">\n<table>\n",
        world.workshop.rtype,
        code);
    bool any = false;
    for (const Item& item : character.inventory)
    {
        // The same conditions as in resource(), so a row shown here can be found again when the
        // selection arrives.
        if (item.res_id == 0 || stock(item) == 0 || !item.worn_slot.empty())
        {
            continue;
        }
        any = true;
        page += fmt::format(
            "<tr><td>Ресурс</td><td>{}</td><td><input name=\"use_{}\" value=\"{}\"> <B>{}</B></td></tr>\n",
            units(item),
            item.res_id,
            units(item),
            item.name);
    }
    if (!any)
    {
        page += "<tr><td>НЕТ В НАЛИЧИИ</td></tr>\n";
    }
    return page + "</table>\n</FORM>\n</body></html>\n";
}

// The form without fields, as the workshop shows it when nothing can be made
// of what was put in.
std::string nothing_to_make(WorldState& world)
{
    return header(world.workshop) + "<form id=\"FRES\" action=\"main.php\" method=\"GET\">\n<table>\n<tr><td>НЕТ В "
                                    "НАЛИЧИИ</td></tr>\n</table>\n</FORM>\n</body></html>\n";
}

// The recipes whose every source the pick holds.
std::string recipe_list(WorldState& world, Character& character)
{
    // Looks for one makeable recipe first, so that an empty result gives the form without fields
    // and not an empty table. The amount picked matters only in being above zero. A recipe without
    // sources counts as makeable, as all_of is true for an empty list.
    const bool any = std::ranges::any_of(world.workshop.recipes, [&](const WorkshopRecipe& recipe) {
        return std::ranges::all_of(recipe.sources, [&](std::uint32_t id) {
            return std::ranges::any_of(character.workshop_pick, [id](const auto& pick) {
                return pick.first == id && pick.second > 0;
            });
        });
    });
    if (!any)
    {
        return nothing_to_make(world);
    }
    std::string page = header(world.workshop) + "<table>\n";
    for (const WorkshopRecipe& recipe : world.workshop.recipes)
    {
        const bool makeable = std::ranges::all_of(recipe.sources, [&](std::uint32_t id) {
            return std::ranges::any_of(character.workshop_pick, [id](const auto& pick) {
                return pick.first == id && pick.second > 0;
            });
        });
        if (!makeable)
        {
            continue;
        }
        const std::string code = world.new_code();
        // The key holds the recipe's number, so one link's code cannot start another recipe. A
        // code from an earlier list stays stored, which is one reason why apply checks the sources
        // again.
        character.codes["workshop:recipe:" + std::to_string(recipe.recid)] = code;
        std::string images;
        for (const std::uint32_t id : recipe.sources)
        {
            images += fmt::format("<img src=\"gameplay/resources/{}.gif\">", id);
        }
        page += fmt::format(
            "<tr><td><a href=\"main.php?get_id=6&act=5&recid={}&rtype={}&vcode={}\"><span "
            "class=\"nickname\">{}</span></a></td><td>{}</td><td>{} сек</td></tr>\n",
            recipe.recid,
            world.workshop.rtype,
            code,
            recipe.name,
            images,
            recipe.seconds);
    }
    return page + "</table>\n</body></html>\n";
}

// Starts a craft, or changes nothing when a check fails. Both ways end in the form, and after
// success it carries the timer.
std::string apply(
    const WorldRequest& request,
    WorldState& world,
    Character& character,
    std::uint64_t now_ms,
    std::uint64_t recid)
{
    const auto recipe = std::ranges::find(world.workshop.recipes, recid, &WorkshopRecipe::recid);
    // The test for end must stay first; an unknown recipe then answers before the other checks
    // run.
    if (recipe == world.workshop.recipes.end() ||
        !holds(character, "workshop:recipe:" + std::to_string(recid), request.field("vcode")) ||
        character.craft_done_ms > now_ms)
    {
        return form_page(world, character, now_ms);
    }
    // The craft takes what the form put in of each source.
    const auto put_in = [&character](std::uint32_t id) {
        const auto pick =
            std::ranges::find(character.workshop_pick, id, &std::pair<std::uint32_t, std::uint32_t>::first);
        // A source missing from the pick counts as zero, which the loop below refuses.
        return pick == character.workshop_pick.end() ? 0u : pick->second;
    };
    // Checks all sources before the next loop takes from them, so a craft refused at its last
    // source leaves the earlier ones whole. The stock is looked up again because it may have
    // changed since the selection.
    for (const std::uint32_t id : recipe->sources)
    {
        const Item* item = resource(character, id);
        if (item == nullptr || put_in(id) == 0 || put_in(id) > stock(*item))
        {
            return form_page(world, character, now_ms);
        }
    }
    // The dereference relies on the loop above having found a stack for each source, and on a
    // recipe naming a source once.
    for (const std::uint32_t id : recipe->sources)
    {
        Item& item = *resource(character, id);
        // With 3 units in stock and 1.25 put in, 3000 - 1250 leaves 1750, stored as count 1 and
        // res_milli 750. A stack that reaches zero stays in the inventory, where resource() and
        // form_page pass over it.
        const auto left = stock(item) - put_in(id);
        item.count = left / 1000;
        item.res_milli = left % 1000;
    }
    // Widened to 64 bits before the multiplication so that long crafts do not overflow. The pick
    // and the recipe's code remain, so this time is what holds off a repeated apply.
    character.craft_done_ms = now_ms + std::uint64_t{recipe->seconds} * 1000;
    return form_page(world, character, now_ms);
}

std::string dump(const json& value)
{
    // Compact output. Bytes that are not valid UTF-8 are replaced, where the default handler would
    // throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Whole seconds, rounded up, until the shop takes orders again.
std::uint64_t dwarf_cooling(const WorldState& world, std::uint64_t now_ms)
{
    return world.dwarf_ready_ms > now_ms ? (world.dwarf_ready_ms - now_ms + 999) / 1000 : 0;
}

} // namespace

std::string workshop_request(const WorldRequest& request, WorldState& world, Character& character, std::uint64_t now_ms)
{
    // A missing field compares unequal to any text, so a plain visit to the page gets the form
    // here.
    if (request.field("get_id") != "6")
    {
        return form_page(world, character, now_ms);
    }
    const auto act = request.field("act");
    if (act == "3" && character.craft_done_ms > now_ms)
    {
        // A craft still cooks on the world's clock: the form again, with its timer.
        return form_page(world, character, now_ms);
    }
    if (act == "3" && holds(character, std::string(FORM_KEY), request.field("vcode")))
    {
        // Each selection starts from nothing; rows of an earlier one are not added to.
        character.workshop_pick.clear();
        for (const auto& [key, value] : request.query_fields)
        {
            // A row takes part through its "res_" field, and the id is read from the field's name,
            // not its value. With "res_5=5&use_5=1.25" the pick gets (5, 1250), while a "use_"
            // field on its own is ignored.
            if (!key.starts_with("res_"))
            {
                continue;
            }
            const auto id = number(key.substr(4));
            const Item* item = id ? resource(character, *id) : nullptr;
            const auto amount = thousandths(request.field("use_" + key.substr(4)));
            // A row with a bad id, a bad amount or a resource not carried is skipped, and the
            // others still count.
            if (item == nullptr || !amount)
            {
                continue;
            }
            // More than the stock is refused, as the game does, not cut down.
            if (*amount > stock(*item))
            {
                // Drops the rows already accepted too, so a refused selection leaves no partial
                // pick for apply.
                character.workshop_pick.clear();
                return form_page(world, character, now_ms);
            }
            character.workshop_pick.emplace_back(*id, *amount);
        }
        return recipe_list(world, character);
    }
    if (act == "5")
    {
        // A missing or non-numeric recid falls through to the form.
        if (const auto recid = number(request.field("recid")))
        {
            return apply(request, world, character, now_ms, *recid);
        }
    }
    return form_page(world, character, now_ms);
}

std::string dwarf_shop_page(WorldState& world, Character& character, std::uint64_t now_ms)
{
    const std::string code = world.new_code();
    character.codes["dwarf:list"] = code;
    return fmt::format(
        "<html><head><meta charset=\"windows-1251\"></head><body>\n<script>var objActions = "
        "{{\"getRecipes\": \"{}\"}}; var objStatus = {{\"timeLeft\": {}}};</script>\n<div "
        "id=\"dwarfshop\">Гномья мастерская</div>\n</body></html>\n",
        code,
        dwarf_cooling(world, now_ms));
}

std::string dwarf_shop_ajax(const WorldRequest& request, WorldState& world, Character& character, std::uint64_t now_ms)
{
    if (request.field("type") != "dwarfshop")
    {
        return {};
    }
    const auto action = request.field("action");
    if (action == "getRecipes")
    {
        // A missing or malformed category reads as category 0.
        const auto category = number(request.field("categoryId")).value_or(0);
        json recipes = json::array();
        json actions = json::object();
        for (const DwarfShopRecipe& recipe : world.dwarf_recipes)
        {
            if (recipe.category != category)
            {
                continue;
            }
            // A recipe with none left is still listed with canCraft 0 and still gets a code; it is
            // the order that turns it down.
            recipes.push_back(
                {{"id", std::to_string(recipe.id)},
                 {"name", recipe.name},
                 {"canCraft", recipe.left > 0 ? 1 : 0},
                 {"required", json::array()}});
            const std::string code = world.new_code();
            character.codes["dwarf:" + std::to_string(recipe.id)] = code;
            actions["craft_" + std::to_string(recipe.id)] = code;
        }
        return dump(
            {{"r", {{"recipes", recipes}}}, {"s", {{"timeLeft", dwarf_cooling(world, now_ms)}}}, {"a", actions}});
    }
    if (action == "craft")
    {
        const auto id = number(request.field("recipeId"));
        // A missing or malformed id becomes the end iterator, so the check below covers it
        // together with an unknown recipe.
        const auto recipe = id ? std::ranges::find(world.dwarf_recipes, std::uint64_t{*id}, &DwarfShopRecipe::id)
                               : world.dwarf_recipes.end();
        // The end test has to precede the second one, which reads recipe->id.
        if (recipe == world.dwarf_recipes.end() ||
            !holds(character, "dwarf:" + std::to_string(recipe->id), request.field("vcode")))
        {
            return dump({{"m", json::array({"Рецепт недоступен"})}, {"s", {{"timeLeft", 0}}}, {"a", json::object()}});
        }
        // A sold out recipe shares this answer with a running cooldown; when nothing is cooling
        // its timeLeft is 0.
        if (const auto cooling = dwarf_cooling(world, now_ms); cooling > 0 || recipe->left == 0)
        {
            // Turned down without a result, as the game does an order it cannot take.
            return dump({{"s", {{"timeLeft", cooling}}}, {"a", json::object()}});
        }
        // The test above rules out zero, so the count cannot wrap.
        --recipe->left;
        world.dwarf_orders.push_back(recipe->id);
        // The cooldown is kept in the world, not in the character or the recipe, so one order
        // holds off orders of every recipe and by every character.
        world.dwarf_ready_ms = now_ms + std::uint64_t{recipe->seconds} * 1000;
        return dump(
            {{"m", json::array({"Заказ принят"})}, {"s", {{"timeLeft", recipe->seconds}}}, {"a", json::object()}});
    }
    return {};
}

} // namespace test_support::game_world::craft
