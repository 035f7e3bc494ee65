/*
 * Builds a small world in memory and returns it as world map XML. Rectangular blocks of cells come
 * first, then holes are cut, then single tiles are changed through their codes, and at last the
 * cells are written out in grid order. The order matters, because filling a block overwrites
 * labels and costs already set there. Cells are stored by grid position, while tile codes are
 * resolved through graph::blank_tile, so the codes match the grid of the movement code.
 */
#include "stand_in.hpp"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace keldmark_map
{

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;

// One tile of the map. Empty strings and false flags mean that the attribute is left out of the
// XML; label and cost are written for each cell.
struct Cell
{
    std::string label;
    std::string title;
    std::string herb_group;
    // Stays in force for cells created through World::at, since only block sets a cost.
    std::uint16_t cost = 10;
    bool water = false;
    bool fish = false;
    std::string bots; // "name:min:max|..."
};

// Makes text fit for a double-quoted XML attribute: a<b becomes a&lt;b. An apostrophe needs no
// change inside double quotes, and the bytes of Cyrillic UTF-8 letters match none of the cases, so
// they pass through whole.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Holds the cells that exist, plus an index from tile codes to positions. A position without an
// entry in cells_ is simply not written to the map.
class World
{
public:
    // Both ends are included: x 70..117 and y 38..56 make 48 * 19 = 912 cells. On a cell that
    // already exists, label and cost are replaced and the other fields kept. The upper bounds must
    // lie below 65535, or the 16-bit counters would wrap and never pass them.
    void block(std::uint16_t x0, std::uint16_t x1, std::uint16_t y0, std::uint16_t y1, std::string_view label)
    {
        for (std::uint16_t y = y0; y <= y1; ++y)
        {
            for (std::uint16_t x = x0; x <= x1; ++x)
            {
                Cell& cell = cells_[{y, x}];
                cell.label = std::string(label);
                // Rough ground costs more on every third column.
                cell.cost = x % 3 == 0 ? 20 : 10;
            }
        }
    }

    // Takes x before y although the key is (y, x). Removing a cell that does not exist does
    // nothing.
    void remove(std::uint16_t x, std::uint16_t y)
    {
        cells_.erase({y, x});
    }

    // The cell of a tile code; created when the code lies outside the blocks.
    Cell& at(std::string_view code)
    {
        // The index is filled on the first call and covers the whole grid, not just the existing
        // cells. That is how a code outside the blocks can be found and given a cell.
        if (positions_.empty())
        {
            for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
            {
                for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
                {
                    positions_.emplace(graph::blank_tile(x, y).id, std::pair{y, x});
                }
            }
        }
        auto found = positions_.find(std::string(code));
        if (found == positions_.end())
        {
            // A code that no grid position carries is a mistake in the hand-written lists below,
            // so it stops the build of the map instead of adding a stray tile.
            throw std::logic_error(fmt::format("no tile {}", code));
        }
        // Creates a default cell if none is there, which also brings back a removed one. The
        // reference stays valid while other cells are added, because std::map does not move its
        // elements.
        return cells_[found->second];
    }

    [[nodiscard]] std::string xml() const
    {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<!-- STAND-IN WORLD MAP: made by `keldmark-map stand-in` for builds and tests. It is not game data;\n"
            "     the real world map replaces it through the CMake setting KELDMARK_WORLD_MAP. -->\n"
            "<map name=\"stand-in world\">\n";
        for (const auto& [position, cell] : cells_)
        {
            // The key is (y, x) but blank_tile takes x first, hence second before first.
            const auto tile = graph::blank_tile(position.second, position.first);
            out +=
                fmt::format("  <cell Number=\"{}\" cost=\"{}\" Label=\"{}\"", tile.id, cell.cost, escaped(cell.label));
            if (!cell.title.empty())
            {
                out += fmt::format(" Title=\"{}\"", escaped(cell.title));
            }
            if (!cell.herb_group.empty())
            {
                out += fmt::format(" herbGroup=\"{}\"", escaped(cell.herb_group));
            }
            if (cell.water)
            {
                out += " hasWater=\"true\"";
            }
            if (cell.fish)
            {
                out += " hasFish=\"true\"";
            }
            if (!cell.bots.empty())
            {
                out += fmt::format(" Bots=\"{}\"", escaped(cell.bots));
            }
            out += "/>\n";
        }
        out += "</map>\n";
        return out;
    }

private:
    // Keyed by (y, x): written in grid order.
    std::map<std::pair<std::uint16_t, std::uint16_t>, Cell> cells_;
    // Tile code to (y, x), the same key order as cells_, so that a found value can index cells_
    // directly.
    std::map<std::string, std::pair<std::uint16_t, std::uint16_t>, std::less<>> positions_;
};

} // namespace

// Blocks and holes must come before the calls to at: a later block would overwrite the special
// labels, and a later remove could delete a marked tile.
std::string stand_in_world_xml()
{
    World world;
    // The mainland: two blocks that meet along y 56/57.
    world.block(70, 117, 38, 56, "Северные Поля");
    // Shares columns 90..117 with the first block, so the two touch along 28 columns.
    world.block(90, 117, 57, 75, "Южные Холмы");
    // A wall with a gap in its south end, so that walks must go round it.
    for (std::uint16_t y = 38; y <= 52; ++y)
    {
        // The first block reaches down to y 56, so removing y 38..52 leaves the four rows 53..56
        // open in this column.
        world.remove(100, y);
    }
    // The lake of the game world double's own ground (80..82, 45..46): water
    // no one stands on, so that no route leads across it.
    for (std::uint16_t y = 45; y <= 46; ++y)
    {
        for (std::uint16_t x = 80; x <= 82; ++x)
        {
            world.remove(x, y);
        }
    }

    // Teleports, the planar gate and a teleport with no road to it.
    for (std::string_view code : {"9-303", "8-537", "12-268", "27-286"})
    {
        // Only the label changes. A tile inside a block keeps the cost it got there, and a newly
        // created one has cost 10.
        world.at(code).label = "Телепорт";
    }
    world.at("12-168").label = "Планарные Врата";
    // Town gates and the village.
    for (std::string_view code : {"8-259", "8-294"})
    {
        world.at(code).label = "Форпост";
    }
    for (std::string_view code : {"12-428", "12-494", "12-521"})
    {
        world.at(code).label = "Октал";
    }
    world.at("8-197").label = "Деревня";

    // The islands behind the planar gate.
    for (std::uint16_t y = 69; y <= 74; ++y)
    {
        for (std::uint16_t x = 64; x <= 68; ++x)
        {
            // Goes from position to code and back, so that at creates the cell. The result is 5 *
            // 6 = 30 tiles, which the empty columns 69..89 part from the southern block on these
            // rows.
            world.at(graph::blank_tile(x, y).id).label = "Остров Туротор";
        }
    }
    world.at("11-397").bots = "Медведи:17:17";
    world.at("11-488").bots = "Огры-берсеркеры:23:23";
    for (std::uint16_t y = 109; y <= 112; ++y)
    {
        for (std::uint16_t x = 100; x <= 105; ++x)
        {
            world.at(graph::blank_tile(x, y).id).label = "Гиблая Топь";
        }
    }
    world.at("28-462").bots = "Огры-защитники:25:25";
    world.at("36-307").label = "Форт Звенящей Листвы";

    // Castles and forts: one fort on three tiles of area 8 and once more in area 12.
    world.at("8-350").label = "Замок Северный";
    world.at("12-300").label = "Замок Южный";
    for (std::string_view code : {"8-400", "8-401", "8-402"})
    {
        world.at(code).label = "Форт Каменный";
    }
    world.at("12-330").label = "Форт Каменный";

    // The special places: water, objects, piers, sawmills, smelters.
    for (std::string_view code :
         {"8-224", "8-326", "8-358", "8-384", "8-389", "8-413", "8-414", "8-437", "8-467", "12-208"})
    {
        Cell& cell = world.at(code);
        cell.label = "Озеро";
        cell.water = true;
        // Gives both kinds of water tile: 8-224, 8-384 and 8-414 have fish, the other seven have
        // water only.
        cell.fish = code.ends_with('4');
    }
    world.at("8-227").title = "Старый Колодец";
    world.at("9-494").title = "Каменный Круг";
    world.at("8-141").label = "Пристань";
    world.at("8-529").label = "Пристань";
    world.at("8-12").label = "Лесопилка";
    world.at("8-165").label = "Плавильня";
    world.at("8-238").label = "Плавильня";

    // Herbs and monsters.
    for (std::string_view code : {"8-100", "8-101", "9-100"})
    {
        world.at(code).herb_group = "1";
    }
    world.at("9-200").herb_group = "2";
    // Two groups in one attribute value, next to the tiles above that carry a single one.
    world.at("12-100").herb_group = "3,4";
    world.at("8-150").bots = "Волк:1:3|Медведь:5:7";
    world.at("8-151").bots = "Волк:1:3";
    // Four entries on one tile; with the tiles around it the map has lists of one, two and four,
    // and the same monster on several tiles.
    world.at("9-150").bots = "Разбойник:10:10|Волк:1:3|Медведь:5:7|Тролль:12:14";
    world.at("12-150").bots = "Тролль:12:14";
    return world.xml();
}

} // namespace keldmark_map
