#include "ruzad_ived/profile_import/castle.hpp"

#include <fmt/format.h>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace ruzad_ived::profile_import::castle
{

using nlohmann::json;

std::optional<std::string> parse_castle_cell(
    std::string_view cell,
    std::string_view label,
    std::vector<std::string>& warnings)
{
    auto tile = plugins::movement::map::graph::parse_tile_code(cell);
    if (!tile)
    {
        warnings.push_back(fmt::format("Клетка {} «{}» не распознана и пропущена.", label, cell));
    }
    return tile;
}

void import_castle_section(const CastleInput& input, ImportContext& context)
{
    json section = json::object();
    if (input.castle_cell)
    {
        if (auto tile = parse_castle_cell(*input.castle_cell, "замка", context.warnings))
        {
            section["castleTile"] = std::move(*tile);
        }
    }
    if (input.back_cell)
    {
        if (auto tile = parse_castle_cell(*input.back_cell, "возврата", context.warnings))
        {
            section["back"] = json{{"enabled", true}, {"tile", std::move(*tile)}};
        }
    }
    json buffs = json::array();
    for (const std::string& effect : input.effects)
    {
        if (const auto id = read_u32(effect))
        {
            buffs.push_back(json{{"id", *id}, {"name", ""}});
        }
        else
        {
            context.warnings.push_back(fmt::format("Эффект Башни магов «{}» пропущен: не разобран номер.", effect));
        }
    }
    if (!buffs.empty())
    {
        section["mageTowerBuffs"] = std::move(buffs);
        section["castleAutoBuff"] = true;
    }
    if (input.teleport_id.value_or(0) != 0)
    {
        section["out"] = json{{"teleport", true}};
        context.warnings.emplace_back(
            "Поход в замок будет тратить Свиток Телепорта, как раньше; телепорт ближе к замку Keldmark выбирает сам.");
    }
    merge_section(context, "clan_castle", std::move(section));
}

} // namespace ruzad_ived::profile_import::castle
