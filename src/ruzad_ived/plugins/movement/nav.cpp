/*
 * Sorts the tiles of the map graph into the lists of a navigation menu and renders them as JSON.
 * One pass over the active tiles fills cities, teleports, castles, forts, herb groups and bot
 * groups; fixed tables then supply the island landings and the special tiles, which are listed
 * only if the graph has them active. Sorting follows the collecting, because the bot groups are
 * addressed by index during the pass and the removal of repeated forts needs sorted input. The
 * JSON step only copies the finished model, so order and filtering are settled before it.
 */
#include "ruzad_ived/plugins/movement/nav.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"

namespace ruzad_ived::plugins::movement::nav
{

// Labels are not stored here but taken from the graph. Row order does not matter, since each kind
// is sorted on the way out. SPECIAL_TILE_COUNT must match the rows: too many fail to compile, too
// few leave empty rows at the end.
const std::array<SpecialTile, SPECIAL_TILE_COUNT> SPECIAL_TILES{{
    {"7-493", SpecialKind::Water},    {"7-494", SpecialKind::Water},    {"7-524", SpecialKind::Water},
    {"7-552", SpecialKind::Water},    {"7-553", SpecialKind::Water},    {"8-224", SpecialKind::Water},
    {"8-326", SpecialKind::Water},    {"8-358", SpecialKind::Water},    {"8-384", SpecialKind::Water},
    {"8-389", SpecialKind::Water},    {"8-413", SpecialKind::Water},    {"8-414", SpecialKind::Water},
    {"8-437", SpecialKind::Water},    {"8-467", SpecialKind::Water},    {"12-208", SpecialKind::Water},
    {"2-482", SpecialKind::Objects},  {"8-227", SpecialKind::Objects},  {"9-494", SpecialKind::Objects},
    {"12-168", SpecialKind::Objects}, {"26-430", SpecialKind::Objects}, {"33-184", SpecialKind::Objects},
    {"8-141", SpecialKind::Piers},    {"8-529", SpecialKind::Piers},    {"4-269", SpecialKind::Sawmills},
    {"4-512", SpecialKind::Sawmills}, {"8-12", SpecialKind::Sawmills},  {"27-120", SpecialKind::Sawmills},
    {"34-2", SpecialKind::Sawmills},  {"1-475", SpecialKind::Smelters}, {"5-221", SpecialKind::Smelters},
    {"8-165", SpecialKind::Smelters}, {"8-238", SpecialKind::Smelters},
}};

namespace
{

namespace graph = map::graph;
using nlohmann::ordered_json;

constexpr std::string_view VILLAGE = "8-197";
// This tile is also an Objects row of SPECIAL_TILES, so it can appear both among the teleports and
// among the objects.
constexpr std::string_view PLANAR_GATE = "12-168";
// Tiles kept out of the castle list even when their label has the castle prefix.
constexpr std::string_view LANDINGS[] = {"11-398", "28-462", "36-307"};

// Text that parse_decimal rejects counts as 0. The limit of UINT32_MAX makes the narrowing cast
// lossless.
std::uint32_t key_part(std::string_view text)
{
    return static_cast<std::uint32_t>(page::text::parse_decimal(text, UINT32_MAX).value_or(0));
}

// Orders by the numbers in the code, not by its text: 2-482 comes before 12-168, and 8-12 before
// 8-141.
void sort_by_key(std::vector<NavPlace>& places)
{
    std::ranges::stable_sort(places, [](const NavPlace& a, const NavPlace& b) {
        return tile_code_key(a.id) < tile_code_key(b.id);
    });
}

// Labels compare byte by byte, without locale rules; equal labels fall back to the numeric code.
// build_nav_model relies on this order to drop repeated forts.
void sort_by_label_then_key(std::vector<NavPlace>& places)
{
    std::ranges::stable_sort(places, [](const NavPlace& a, const NavPlace& b) {
        if (const int by_label = a.label.compare(b.label); by_label != 0)
        {
            return by_label < 0;
        }
        return tile_code_key(a.id) < tile_code_key(b.id);
    });
}

// Levels 5 to 5 give "5"; levels 5 to 8 give "5–8" with an en dash. The text is also part of the
// key that groups bots.
std::string levels_text(const graph::Bot& bot)
{
    return bot.min_level == bot.max_level ? fmt::format("{}", bot.min_level)
                                          : fmt::format("{}\u2013{}", bot.min_level, bot.max_level);
}

ordered_json places_json(const std::vector<NavPlace>& places)
{
    // Made an array explicitly, so an empty list is written as [] and not as null.
    ordered_json out = ordered_json::array();
    for (const NavPlace& place : places)
    {
        out.push_back(ordered_json{{"id", place.id}, {"label", place.label}});
    }
    return out;
}

} // namespace

// Splits at the first hyphen: "8-197" gives {8, 197}. Without a hyphen the second number is 0, so
// "8" sorts with "8-0".
std::pair<std::uint32_t, std::uint32_t> tile_code_key(std::string_view id)
{
    const auto hyphen = id.find('-');
    if (hyphen == std::string_view::npos)
    {
        return {key_part(id), 0};
    }
    return {key_part(id.substr(0, hyphen)), key_part(id.substr(hyphen + 1))};
}

std::vector<NavPlace> nav_places_of_kind(const graph::TileGraph& map, SpecialKind kind)
{
    std::vector<NavPlace> places;
    for (const SpecialTile& row : SPECIAL_TILES)
    {
        if (row.kind != kind)
        {
            continue;
        }
        const graph::Tile* tile = graph::tile_graph_index_of(map, row.id);
        if (tile != nullptr && tile->active)
        {
            places.push_back(NavPlace{.id = tile->id, .label = tile->label});
        }
    }
    sort_by_key(places);
    return places;
}

// A tile may land in several lists: it can be both city and teleport, and herbs and bots are
// gathered whatever else it is. Castles and forts are sought only among tiles that are neither
// city nor teleport.
NavModel build_nav_model(const graph::TileGraph& map)
{
    NavModel model;
    // Bot groups by "name levels"; herb groups by their text.
    std::vector<std::string> bot_keys;
    for (const graph::Tile& tile : map.tiles)
    {
        if (!tile.active)
        {
            continue;
        }
        const NavPlace place{.id = tile.id, .label = tile.label};
        const bool city = page::cell_in_list_b(tile.id) || tile.id == VILLAGE;
        const bool teleport = page::cell_in_list_a(tile.id) || tile.id == PLANAR_GATE;
        if (city)
        {
            model.cities.push_back(place);
        }
        if (teleport)
        {
            model.teleports.push_back(place);
        }
        if (!city && !teleport)
        {
            // Trimmed for the tests only; the place keeps the label as the graph has it.
            const std::string_view trimmed = page::text::trim(tile.label);
            const bool landing = std::ranges::find(LANDINGS, tile.id) != std::end(LANDINGS);
            if (!landing && trimmed.starts_with("Замок "))
            {
                model.castles.push_back(place);
            }
            // A fort named exactly like an island is left out here; islands get their own entries
            // in the special list below.
            const bool island_name = std::ranges::any_of(islands::ISLANDS, [&](const islands::Island& island) {
                return island.name == trimmed;
            });
            if (!island_name && trimmed.starts_with("Форт "))
            {
                model.forts.push_back(place);
            }
        }
        const std::string_view herbs = page::text::trim(tile.herb_group);
        // Both an empty group and "0" mean that the tile has no herbs to list.
        if (!herbs.empty() && herbs != "0")
        {
            auto group = std::ranges::find(model.herbs, herbs, &NavHerbGroup::group);
            if (group == model.herbs.end())
            {
                model.herbs.push_back(NavHerbGroup{.group = std::string(herbs), .positions = {}});
                // push_back may move the vector's storage, so the iterator is taken anew before it
                // is used.
                group = model.herbs.end() - 1;
            }
            group->positions.push_back(place);
        }
        for (const graph::Bot& bot : tile.bots)
        {
            std::string levels = levels_text(bot);
            const std::string key = bot.name + " " + levels;
            auto found = std::ranges::find(bot_keys, key);
            // bot_keys and model.bots grow in step, so a key's position is its group's position.
            // For a new key this is the old size, which is where both push_backs put the new
            // entry.
            std::size_t index = static_cast<std::size_t>(found - bot_keys.begin());
            if (found == bot_keys.end())
            {
                bot_keys.push_back(key);
                model.bots.push_back(NavBotGroup{.name = bot.name, .levels = std::move(levels), .positions = {}});
            }
            model.bots[index].positions.push_back(place);
        }
    }
    // Labelled with the island's name instead of the tile's label, and kept in table order, as
    // this list is not sorted.
    for (const islands::Island& island : islands::ISLANDS)
    {
        const graph::Tile* tile = graph::tile_graph_index_of(map, island.landing);
        if (tile != nullptr && tile->active)
        {
            model.special.push_back(NavPlace{.id = tile->id, .label = std::string(island.name)});
        }
    }
    sort_by_key(model.cities);
    sort_by_key(model.teleports);
    sort_by_label_then_key(model.castles);
    sort_by_label_then_key(model.forts);
    // One fort per name and area: the first, with the smallest number.
    std::vector<NavPlace> forts;
    for (NavPlace& fort : model.forts)
    {
        // Comparing with the last kept fort is enough, because sorting put equal labels side by
        // side with their areas in order. For one label at 3-10, 3-50 and 4-1, the forts 3-10 and
        // 4-1 remain.
        if (!forts.empty() && forts.back().label == fort.label &&
            tile_code_key(forts.back().id).first == tile_code_key(fort.id).first)
        {
            continue;
        }
        forts.push_back(std::move(fort));
    }
    model.forts = std::move(forts);
    model.water = nav_places_of_kind(map, SpecialKind::Water);
    model.objects = nav_places_of_kind(map, SpecialKind::Objects);
    model.piers = nav_places_of_kind(map, SpecialKind::Piers);
    model.sawmills = nav_places_of_kind(map, SpecialKind::Sawmills);
    model.smelters = nav_places_of_kind(map, SpecialKind::Smelters);
    // Sorted only now, when no more places are added through the indexes of bot_keys. Levels
    // compare as text within a name, so "10" comes before "5".
    std::ranges::stable_sort(model.bots, [](const NavBotGroup& a, const NavBotGroup& b) {
        if (const int by_name = a.name.compare(b.name); by_name != 0)
        {
            return by_name < 0;
        }
        return a.levels.compare(b.levels) < 0;
    });
    for (NavBotGroup& group : model.bots)
    {
        sort_by_key(group.positions);
    }
    // Herb groups sort by number, so "2" precedes "12". A group that does not parse counts as 0
    // and comes first, with ties left in the order they were met.
    const auto herb_value = [](const NavHerbGroup& group) {
        return page::text::parse_decimal(group.group, UINT64_MAX).value_or(0);
    };
    std::ranges::stable_sort(model.herbs, [&](const NavHerbGroup& a, const NavHerbGroup& b) {
        return herb_value(a) < herb_value(b);
    });
    for (NavHerbGroup& group : model.herbs)
    {
        sort_by_key(group.positions);
    }
    // The buildings come from the town module and do not depend on the map.
    model.buildings = town::list_town_buildings();
    return model;
}

// ordered_json keeps keys in the order they are assigned, so moving these lines changes the
// output.
ordered_json nav_model_json(const NavModel& model)
{
    ordered_json out;
    out["cities"] = places_json(model.cities);
    out["teleports"] = places_json(model.teleports);
    out["special"] = places_json(model.special);
    out["castles"] = places_json(model.castles);
    out["forts"] = places_json(model.forts);
    out["water"] = places_json(model.water);
    out["objects"] = places_json(model.objects);
    out["piers"] = places_json(model.piers);
    out["sawmills"] = places_json(model.sawmills);
    out["smelters"] = places_json(model.smelters);
    ordered_json bots = ordered_json::array();
    for (const NavBotGroup& group : model.bots)
    {
        bots.push_back(
            ordered_json{{"name", group.name}, {"levels", group.levels}, {"positions", places_json(group.positions)}});
    }
    out["bots"] = std::move(bots);
    ordered_json herbs = ordered_json::array();
    for (const NavHerbGroup& group : model.herbs)
    {
        herbs.push_back(ordered_json{{"group", group.group}, {"positions", places_json(group.positions)}});
    }
    out["herbs"] = std::move(herbs);
    ordered_json buildings = ordered_json::array();
    for (const auto& row : model.buildings)
    {
        buildings.push_back(town::town_building_row_json(row));
    }
    out["buildings"] = std::move(buildings);
    return out;
}

} // namespace ruzad_ived::plugins::movement::nav
