#pragma once

// The stand-in world map of data/map, read once per test program.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/map_xml.hpp"
#include "support/fixtures.hpp"

namespace test_grid
{

inline const ruzad_ived::plugins::movement::map::graph::TileGraph& stand_in_world()
{
    // The lambda runs on the first call only; if it throws, the static stays unset and the next
    // call tries again.
    static const auto world = [] {
        std::ifstream in(test_support::source_path("data/map/stand-in-world.xml"), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto tiles = ruzad_ived::plugins::movement::map_xml::read_map_xml(text);
        if (!tiles)
        {
            throw std::runtime_error(tiles.error());
        }
        auto built = ruzad_ived::plugins::movement::map::graph::build_tile_graph(std::move(*tiles));
        if (!built)
        {
            throw std::runtime_error(built.error().text());
        }
        return std::move(*built);
    }();
    return world;
}

} // namespace test_grid
