/*
 * Keeps the plants of map cells in `world.groves` and answers the two requests of gathering.
 * Looking around issues one code per plant that can be cut now, stored under the plant's `res_id`;
 * cutting finds the plant again and accepts only a request that repeats what the look reported,
 * along with that code. The tool in hand is looked up anew in both steps, so changing it in
 * between spoils the cut. Tests fill the groves through `plant`, and the picture lookup reads
 * plant names from the same store.
 */
#include "support/game_world/plugins/gathering/gathering.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/game_world/pages.hpp"

namespace test_support::game_world::gathering
{

namespace
{

using json = nlohmann::json;

// Must stay the same text in `tool`, which writes it to `fits`, and in `tool_in_hand`, which
// compares it with `worn_slot`.
constexpr std::string_view WEAPON_SLOT = "Оружие";
constexpr std::array<std::string_view, 2> AXES = {AXE, MACHETE};
constexpr std::array<std::string_view, 1> SICKLES = {SICKLE};
// The look's fixed echo fields: l_time, r_time, curs, mass.
constexpr std::uint32_t L_TIME = 3;
constexpr std::uint32_t R_TIME = 1797498000;
constexpr std::uint32_t CURS = 7;
constexpr std::uint32_t MASS = 2;

// Only this type counts as a herb; a plant with another `r_type` is handled as a tree, with axes
// and four pieces a cut.
bool herb(const Plant& plant)
{
    return plant.r_type == HERB_TYPE;
}

// The cell is not part of the key: 266 gives "alchemy-266" wherever the plant grows, and a later
// look that issues a code for it replaces the old one.
std::string cut_key(std::uint32_t res_id)
{
    return "alchemy-" + std::to_string(res_id);
}

// The tool of the plant's profession in hand.
const Item* tool_in_hand(const Character& character, const Plant& plant)
{
    // The result points into the inventory, so it is good only until an item is added or erased. A
    // tool lying in the bag does not count, whatever its name.
    const auto it = std::ranges::find_if(character.inventory, [&](const Item& item) {
        if (item.worn_slot != WEAPON_SLOT)
        {
            return false;
        }
        return herb(plant) ? std::ranges::find(SICKLES, item.name) != SICKLES.end()
                           : std::ranges::find(AXES, item.name) != AXES.end();
    });
    return it == character.inventory.end() ? nullptr : &*it;
}

Grove* grove_of(WorldState& world, Cell cell)
{
    // Dropping const is sound because the caller holds the world as non-const. The pointer leads
    // into the `groves` vector and does not survive the adding of another grove.
    return const_cast<Grove*>(grove_at(world, cell));
}

// RESO@messages@n_map@mapbt@dis_map@tail
std::string reso(WorldState& world, Character& character, const json& messages, std::uint64_t secs, std::string tail)
{
    const json dis_map = json::array({0, json::array({0, secs})});
    return fmt::format(
        "RESO@{}@[0]@{}@{}@{}",
        messages.dump(),
        pages::map_buttons_json(world, character),
        dis_map.dump(),
        tail);
}

bool holds(const Character& character, const std::string& key, const std::optional<std::string>& code)
{
    const auto it = character.codes.find(key);
    return code && it != character.codes.end() && it->second == *code;
}

std::string look(const WorldRequest& request, WorldState& world, Character& character)
{
    // The look's code is not erased here, unlike a cut's code, which goes with its use.
    if (!holds(character, std::string(LOOK_KEY), request.field("vcode")))
    {
        return "ERR@";
    }
    Grove* grove = grove_of(world, character.cell);
    if (grove == nullptr)
    {
        // Bare ground is a normal reply with a message and no cooldown, not an error.
        return reso(world, character, json::array({"Здесь ничего не растёт."}), 0, "");
    }
    // The cell is stored in the world's own coordinates and reported with the map origin added;
    // `cut` adds the same origin before it compares.
    json payload = json::array({0, grove->code_id, character.cell.x + MAP_X_ORIGIN, character.cell.y + MAP_Y_ORIGIN});
    for (const Plant& plant : grove->plants)
    {
        const Item* tool = tool_in_hand(character, plant);
        std::string code;
        // An empty plant still shows the tool's uid and p 1 when the tool is in hand, but its code
        // stays empty.
        if (tool != nullptr && plant.count > 0)
        {
            code = world.new_code();
            character.codes[cut_key(plant.res_id)] = code;
        }
        // The values are known by position only, so their order is part of the format.
        payload.push_back(json::array(
            {plant.res_id,
             plant.name,
             L_TIME,
             R_TIME,
             tool != nullptr ? tool->uid : 0,
             CURS,
             MASS,
             tool != nullptr ? 1 : 0,
             plant.count,
             code,
             plant.r_type,
             plant.max}));
    }
    return reso(world, character, json::array(), 0, payload.dump());
}

std::string cut(const WorldRequest& request, WorldState& world, Character& character)
{
    Grove* grove = grove_of(world, character.cell);
    const std::string res_id = request.field("res_id").value_or("");
    // Without a grove there is no range to search, and the iterator is just a filler. The test
    // below asks for the null grove first and so never compares that filler.
    const auto plant =
        grove == nullptr
            ? std::vector<Plant>::iterator{}
            : std::ranges::find_if(grove->plants, [&](const Plant& p) { return std::to_string(p.res_id) == res_id; });
    if (grove == nullptr || plant == grove->plants.end())
    {
        return "ERR@";
    }
    const std::string key = cut_key(plant->res_id);
    const Item* tool = tool_in_hand(character, *plant);
    // Compares printed text, not numbers: "7" fits 7 but "07" does not, and a missing field fits
    // nothing.
    const auto field_is = [&](std::string_view name, auto value) {
        return request.field(name) == fmt::format("{}", value);
    };
    // The order matters: `tool` is tested before its uid is read. The `code` field has only to be
    // present; its text is not compared.
    const bool echoed = field_is("r_x", character.cell.x + MAP_X_ORIGIN) &&
                        field_is("r_y", character.cell.y + MAP_Y_ORIGIN) && field_is("r_time", R_TIME) &&
                        field_is("r_type", plant->r_type) && field_is("curs", CURS) && field_is("mass", MASS) &&
                        field_is("l_time", L_TIME) && tool != nullptr && field_is("uid", tool->uid) &&
                        field_is("p", 1) && request.field("code").has_value();
    if (!echoed || !holds(character, key, request.field("vcode")))
    {
        return "ERR@";
    }
    // The code is spent before the outcome is known, so a beaten cut and an empty plant use it up
    // too, and another try needs a new look.
    character.codes.erase(key);
    // Works once: the flag is cleared, the plant keeps its count and the character gets nothing,
    // yet the cooldown is reported as for a real cut.
    if (plant->taken_by_other)
    {
        plant->taken_by_other = false;
        const std::string text = fmt::format("«{}» уже срубили — вас опередили.", plant->name);
        return reso(world, character, json::array({text}), CUT_COOLDOWN_SECS, "");
    }
    // Keeps the unsigned count from wrapping below zero in the decrement that follows.
    if (plant->count == 0)
    {
        return "ERR@Здесь больше нечего добыть";
    }
    --plant->count;
    // A tool whose uses are counted spends one a cut and breaks with its last.
    if (const auto worn = std::ranges::find(character.inventory, tool->uid, &Item::uid);
        worn->durability > 0 && --worn->durability == 0)
    {
        // Durability 0 means uses are not counted and such a tool is left alone; 1 drops to 0 and
        // the tool goes. The erase shifts later items and leaves `tool` dangling, so nothing after
        // this may read it, and `held` is searched only afterwards.
        character.inventory.erase(worn);
    }
    const std::uint32_t pieces = herb(*plant) ? 1 : 4;
    // Stacks are joined by name, and only with items that are not worn.
    auto held = std::ranges::find_if(character.inventory, [&](const Item& item) {
        return item.name == plant->name && item.worn_slot.empty();
    });
    if (held == character.inventory.end())
    {
        // Herbs go to the «Алхимия» tab, wood to «Дерево».
        character.inventory.push_back(Item{
            .uid = world.new_uid(),
            .name = plant->name,
            .count = pieces,
            .im = static_cast<std::uint16_t>(herb(*plant) ? 1 : 4),
            .res_id = plant->res_id});
    }
    else
    {
        held->count += pieces;
    }
    const std::string text =
        fmt::format("{} «{}»: {} шт.", herb(*plant) ? "Вы собрали" : "Вы срубили", plant->name, pieces);
    return reso(world, character, json::array({text}), CUT_COOLDOWN_SECS, "");
}

} // namespace

// The new plant goes to the end of the cell's grove, without a check for one with the same
// `res_id`; `cut` takes the first that matches.
void plant(WorldState& world, Cell cell, Plant plant)
{
    if (!world.groves)
    {
        world.groves = std::make_shared<Groves>();
    }
    Grove* grove = grove_of(world, cell);
    if (grove == nullptr)
    {
        world.groves->groves.push_back(Grove{.cell = cell});
        // Taken after the append, since a growing vector may move the groves it already holds.
        grove = &world.groves->groves.back();
    }
    grove->plants.push_back(std::move(plant));
}

const Grove* grove_at(const WorldState& world, Cell cell)
{
    // The store is made by the first `plant` call, so a world without it simply has nothing
    // growing.
    if (!world.groves)
    {
        return nullptr;
    }
    const auto it = std::ranges::find_if(world.groves->groves, [&](const Grove& g) { return g.cell == cell; });
    return it == world.groves->groves.end() ? nullptr : &*it;
}

std::string plant_picture(const WorldState& world, std::string_view id)
{
    constexpr std::size_t ID_DIGITS_LIMIT = 9;
    // Accepts one to nine ASCII digits; an empty, longer or otherwise written id gives an empty
    // picture.
    if (id.empty() || id.size() > ID_DIGITS_LIMIT ||
        !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return {};
    }
    std::string name(id);
    if (world.groves)
    {
        for (const Grove& grove : world.groves->groves)
        {
            for (const Plant& plant : grove.plants)
            {
                // Compared as text, so "0266" does not find plant 266 and is drawn with its digits
                // as the label. If groves name the same id differently, the last one wins.
                if (std::to_string(plant.res_id) == id)
                {
                    name = plant.name;
                }
            }
        }
    }
    std::string text;
    for (const char c : name)
    {
        // Going byte by byte does not harm UTF-8, because the bytes of its multi-byte letters
        // never equal these three ASCII signs. A name "a<b" becomes "a&lt;b", which keeps the SVG
        // well formed.
        text += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\">"
        "<rect width=\"60\" height=\"60\" rx=\"6\" fill=\"#cfe3b4\"/>"
        "<path d=\"M30 50 V24 M30 34 C22 30 18 24 18 18 C26 20 30 26 30 34 M30 30 C38 26 42 20 42 14 C34 16 30 22 30 "
        "30\" "
        "stroke=\"#3f6b2a\" stroke-width=\"3\" fill=\"#6e9d45\"/>"
        "<text x=\"30\" y=\"58\" font-size=\"8\" text-anchor=\"middle\" font-family=\"sans-serif\">{}</text>"
        "<text x=\"3\" y=\"9\" font-size=\"7\" fill=\"#555\" font-family=\"sans-serif\">макет</text></svg>",
        text);
}

Item tool(std::uint64_t uid, std::string_view name)
{
    // A name that is not a sickle's gets the axes' tab, known or not.
    const bool sickle = std::ranges::find(SICKLES, name) != SICKLES.end();
    // `worn_slot` is left at its default, so the tool has to be put on before `tool_in_hand` can
    // find it.
    return Item{
        .uid = uid,
        .name = std::string(name),
        .tab = std::uint16_t(sickle ? 4 : 2),
        .fits = std::string(WEAPON_SLOT)};
}

std::string alchemy_ajax(const WorldRequest& request, WorldState& world, Character& character)
{
    // The place is checked before the action, so leaving the map stops a cut even with a good
    // code.
    if (character.place != Place::Map)
    {
        return "ERR@Здесь нельзя оглядеться";
    }
    const std::string act = request.field("act").value_or("");
    if (act == "1")
    {
        return look(request, world, character);
    }
    if (act == "3")
    {
        return cut(request, world, character);
    }
    return "ERR@";
}

} // namespace test_support::game_world::gathering
