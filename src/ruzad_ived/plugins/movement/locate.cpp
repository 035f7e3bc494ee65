/*
 * Finds a tract name in a location text and the walkable tiles whose labels bear a given name.
 * Neither function keeps state; the name passed to the tile scan must already be normalised,
 * because just the label side is normalised here.
 */
#include "ruzad_ived/plugins/movement/locate.hpp"

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::movement::locate
{

namespace
{

bool label_bears(std::string_view label, std::string_view name)
{
    // The whole label goes first, since a name that itself contains a comma could not equal any
    // single part.
    if (page::names::normalize_name(label) == name)
    {
        return true;
    }
    std::size_t start = 0;
    while (start <= label.size())
    {
        // For "A,B" the parts are "A" at 0 and "B" at 2; the last part ends at the label's end.
        const std::size_t comma = label.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? label.size() : comma;
        if (page::names::normalize_name(label.substr(start, end - start)) == name)
        {
            return true;
        }
        if (comma == std::string_view::npos)
        {
            break;
        }
        start = comma + 1;
    }
    return false;
}

} // namespace

std::string tract_of(std::string_view location)
{
    const std::size_t open = location.rfind('[');
    if (open == std::string_view::npos)
    {
        return {};
    }
    const std::size_t close = location.find(']', open + 1);
    if (close == std::string_view::npos)
    {
        return {};
    }
    return std::string(page::text::trim(location.substr(open + 1, close - open - 1)));
}

std::vector<std::string> tiles_named(const map::graph::TileGraph& graph, std::string_view name)
{
    std::vector<std::string> out;
    if (name.empty())
    {
        return out;
    }
    for (const auto& tile : graph.tiles)
    {
        if (tile.active && label_bears(tile.label, name))
        {
            out.push_back(tile.id);
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::movement::locate
