#pragma once

// Tile graphs for the search tests: an inactive grid with chosen tiles
// opened, and random grids.

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace test_grid
{

namespace graph = ruzad_ived::plugins::movement::map::graph;

inline std::vector<graph::Tile> blank_grid()
{
    std::vector<graph::Tile> tiles;
    tiles.reserve(graph::GRID_TILE_COUNT);
    for (std::uint16_t y = 0; y < graph::GRID_HEIGHT; ++y)
    {
        for (std::uint16_t x = 0; x < graph::GRID_WIDTH; ++x)
        {
            tiles.push_back(graph::blank_tile(x, y));
        }
    }
    return tiles;
}

inline graph::Tile& at(std::vector<graph::Tile>& tiles, int x, int y)
{
    return tiles[static_cast<std::size_t>(x + graph::GRID_WIDTH * y)];
}

// Opens the rectangle x0..x1, y0..y1 (inclusive).
inline void open_block(std::vector<graph::Tile>& tiles, int x0, int x1, int y0, int y1, std::uint16_t cost = 0)
{
    for (int y = y0; y <= y1; ++y)
    {
        for (int x = x0; x <= x1; ++x)
        {
            at(tiles, x, y).active = true;
            at(tiles, x, y).cost = cost;
        }
    }
}

inline graph::Tile& by_code(std::vector<graph::Tile>& tiles, std::string_view code)
{
    for (auto& tile : tiles)
    {
        if (tile.id == code)
        {
            return tile;
        }
    }
    throw std::logic_error("no such tile");
}

inline graph::TileGraph build(std::vector<graph::Tile> tiles)
{
    auto built = graph::build_tile_graph(std::move(tiles));
    if (!built)
    {
        throw std::logic_error(built.error().text());
    }
    return std::move(*built);
}

// A random world over x 55..125, y 35..115: tiles open with the given
// chance, random costs 0..30, and each of `forced` opened with chance 3/4.
inline graph::TileGraph random_world(std::mt19937& random, double open, std::initializer_list<std::string_view> forced)
{
    auto tiles = blank_grid();
    std::bernoulli_distribution coin(open);
    std::uniform_int_distribution<int> cost(0, 30);
    for (int y = 35; y <= 113; ++y)
    {
        for (int x = 55; x <= 125; ++x)
        {
            auto& tile = at(tiles, x, y);
            tile.active = coin(random);
            tile.cost = static_cast<std::uint16_t>(cost(random));
        }
    }
    std::bernoulli_distribution keep(0.75);
    for (std::string_view code : forced)
    {
        auto& tile = by_code(tiles, code);
        if (keep(random))
        {
            tile.active = true;
        }
    }
    return build(std::move(tiles));
}

} // namespace test_grid
