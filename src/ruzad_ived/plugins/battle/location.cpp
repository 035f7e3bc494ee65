/*
 * Builds a fight's label by turning its place into a name, through the towns or mines catalogue or
 * from the cell passed in, and then adding the location's own text.
 */
#include "ruzad_ived/plugins/battle/location.hpp"

#include <algorithm>
#include <string>

#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace ruzad_ived::plugins::battle::location
{

namespace
{

namespace town = ruzad_ived::plugins::movement::town;

std::optional<std::string> town_label(const TownPlace& place, bool own_text)
{
    const auto& catalog = town::towns_catalog();
    const auto found = catalog.find(place.town);
    if (found == catalog.end())
    {
        return std::nullopt;
    }
    const town::Town& entry = found->second;
    // An own text takes the building's place, so the two are not named together. A building the
    // catalogue doesn't know leaves just the town's name.
    if (!own_text && place.building)
    {
        for (const auto& [key, quarter] : entry.quarters)
        {
            const auto building = std::ranges::find(quarter.buildings, *place.building, &town::Building::name);
            if (building != quarter.buildings.end())
            {
                return entry.display_name + ", " + building->name;
            }
        }
    }
    return entry.display_name;
}

std::optional<std::string> mine_label(const MinePlace& place)
{
    for (const auto& level : ruzad_ived::plugins::mines::atlas::mine_atlas())
    {
        if (level.mine_id == place.mine_id && level.level == place.level)
        {
            return "Рудник " + level.mine_name + ", ур. " + std::to_string(place.level);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> battle_location_label(const BattleLocation& location, const std::optional<std::string>& cell)
{
    std::optional<std::string> label;
    if (std::holds_alternative<MapCell>(location.place))
    {
        if (cell)
        {
            label = "клетка " + *cell;
        }
    }
    else if (const auto* in_town = std::get_if<TownPlace>(&location.place))
    {
        label = town_label(*in_town, location.text.has_value());
    }
    else
    {
        // The variant has just these three alternatives; a fourth would reach this std::get and
        // make it throw.
        label = mine_label(std::get<MinePlace>(location.place));
    }
    if (label && location.text)
    {
        return *label + ", " + *location.text;
    }
    // A place that could not be named, such as a map cell passed without `cell`, falls back to the
    // own text alone.
    return label ? label : location.text;
}

} // namespace ruzad_ived::plugins::battle::location
