/*
 * Converts between the movement commands' JSON and their types: it reads a building reference from
 * an argument and writes the walkable part of the tile graph as an index. The two functions share
 * no state and can be called in any order.
 */
#include "ruzad_ived/plugins/movement/records.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ruzad_ived::plugins::movement::records
{

namespace
{

namespace rr = common::record_reader;
using town::BuildingEnter;

constexpr std::array<std::string_view, 2> ENTER_VARIANTS = {"Build", "Code"};

// Both the bare-string and the keyed form are checked through this lookup, so they accept the same
// names as ENTER_VARIANTS lists in the errors.
std::optional<BuildingEnter::Kind> enter_kind(std::string_view name)
{
    if (name == "Build")
    {
        return BuildingEnter::Kind::Build;
    }
    if (name == "Code")
    {
        return BuildingEnter::Kind::Code;
    }
    return std::nullopt;
}

} // namespace

std::expected<BuildingEnter, rr::Error> read_building_enter(const nlohmann::json& value)
{
    // A bare string is always refused; the branch exists to tell a known name without its text
    // from an unknown name.
    if (value.is_string())
    {
        const auto& name = value.get_ref<const std::string&>();
        if (enter_kind(name))
        {
            // Both variants carry their text; the bare name lacks it.
            return std::unexpected(rr::Error{"invalid type: unit variant, expected newtype variant"});
        }
        return std::unexpected(rr::unknown_variant(name, ENTER_VARIANTS));
    }
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a building reference"));
    }
    // Also refuses the empty object, so begin() below points at a real member and no second one is
    // silently ignored.
    if (value.size() != 1)
    {
        return std::unexpected(rr::Error{"invalid type: a map, expected a map with a single key"});
    }
    const auto member = value.begin();
    const auto kind = enter_kind(member.key());
    if (!kind)
    {
        return std::unexpected(rr::unknown_variant(member.key(), ENTER_VARIANTS));
    }
    if (!member->is_string())
    {
        return std::unexpected(rr::invalid_type(*member, "a string"));
    }
    return BuildingEnter{.kind = *kind, .text = member->get<std::string>()};
}

nlohmann::ordered_json tile_index_json(const map::graph::TileGraph& graph)
{
    // Starts as an array, so a graph with no active tile gives [] and not null.
    nlohmann::ordered_json tiles = nlohmann::ordered_json::array();
    for (const auto& tile : graph.tiles)
    {
        if (!tile.active)
        {
            continue;
        }
        const auto entry = map::graph::tile_index_entry(tile);
        nlohmann::ordered_json bots = nlohmann::ordered_json::array();
        for (const auto& bot : entry.bots)
        {
            // A braced list whose elements are all pairs led by a string becomes a JSON object,
            // not an array.
            bots.push_back({{"name", bot.name}, {"min_level", bot.min_level}, {"max_level", bot.max_level}});
        }
        tiles.push_back({
            {"id", entry.id},
            {"x", entry.x},
            {"y", entry.y},
            {"label", entry.label},
            {"title", entry.title},
            {"kind", std::string(entry.kind)},
            {"has_water", entry.has_water},
            {"herb_group", entry.herb_group},
            {"bots", std::move(bots)},
        });
    }
    // ordered_json keeps insertion order, so the keys come out as assigned here.
    nlohmann::ordered_json out;
    out["width"] = map::graph::GRID_WIDTH;
    out["height"] = map::graph::GRID_HEIGHT;
    out["tiles"] = std::move(tiles);
    return out;
}

} // namespace ruzad_ived::plugins::movement::records
