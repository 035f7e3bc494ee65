#include "ruzad_ived/plugins/movement/tile_label.hpp"

#include <utility>

#include "ruzad_ived/page/names.hpp"

namespace ruzad_ived::plugins::movement::tile_label
{

namespace
{

bool label_matches(std::string_view label, std::string_view wanted)
{
    if (names::normalize_name(label) == wanted)
    {
        return true;
    }
    std::size_t start = 0;
    while (true)
    {
        const auto comma = label.find(',', start);
        const std::string_view part =
            label.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (names::normalize_name(part) == wanted)
        {
            return true;
        }
        if (comma == std::string_view::npos)
        {
            return false;
        }
        start = comma + 1;
    }
}

} // namespace

TilesByLabel::TilesByLabel(std::span<const map::graph::Tile> tiles, std::string wanted)
    : tiles_(tiles)
    , wanted_(std::move(wanted))
{}

std::optional<std::string> TilesByLabel::next()
{
    // An empty name would match every tile with an empty label part.
    if (wanted_.empty())
    {
        position_ = tiles_.size();
    }
    while (position_ < tiles_.size())
    {
        const map::graph::Tile& tile = tiles_[position_++];
        if (tile.active && label_matches(tile.label, wanted_))
        {
            return tile.id;
        }
    }
    return std::nullopt;
}

TilesByLabel tiles_by_label(std::span<const map::graph::Tile> tiles, std::string wanted)
{
    return TilesByLabel(tiles, std::move(wanted));
}

bool any_name_matches(std::span<const std::string> first, std::span<const std::string> second)
{
    for (const std::string& a : first)
    {
        for (const std::string& b : second)
        {
            if (names::names_match(a, b))
            {
                return true;
            }
        }
    }
    return false;
}

} // namespace ruzad_ived::plugins::movement::tile_label
