#pragma once

// Small worlds and inputs for the movement evaluator's tables: a 10 x 10
// open block in the grid's corner, a map page at a chosen cell listing its
// open neighbours, and comparisons by Debug text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/grid.hpp"

namespace test_movement
{

namespace graph = ruzad_ived::plugins::movement::map::graph;
namespace state = ruzad_ived::plugins::movement::driver::state;
namespace ph = state::phase;
namespace fx = state::effect;
namespace ev = state::event;
namespace leg = ruzad_ived::plugins::movement::route::leg;
namespace page = ruzad_ived::page;
using ButtonKind = page::button::PageButtonKind::Variant;

inline constexpr std::uint16_t OUTBOUND_SECS = 7;

// Open x 0..9, y 0..9; everything else closed.
inline const graph::TileGraph& block()
{
    static const auto world = [] {
        auto tiles = test_grid::blank_grid();
        test_grid::open_block(tiles, 0, 9, 0, 9);
        return test_grid::build(std::move(tiles));
    }();
    return world;
}

inline std::string code(int x, int y)
{
    return graph::blank_tile(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)).id;
}

inline std::string vcode(int x, int y)
{
    return "v" + std::to_string(x) + "_" + std::to_string(y);
}

// The page at (x, y), listing the open neighbours within the block.
inline page::MapPage page_at(int x, int y)
{
    page::MapPage map;
    map.current_pos = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
    map.outbound_timeout_sec = OUTBOUND_SECS;
    map.outbound_gti = std::to_string(OUTBOUND_SECS);
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx;
            const int ny = y + dy;
            if ((dx != 0 || dy != 0) && nx >= 0 && ny >= 0 && nx <= 9 && ny <= 9)
            {
                map.adjacents.push_back(
                    {vcode(nx, ny), static_cast<std::uint16_t>(nx), static_cast<std::uint16_t>(ny)});
            }
        }
    }
    return map;
}

inline page::button::PageButton button(ButtonKind kind, std::string code)
{
    page::button::PageButton out;
    out.vcode = std::move(code);
    out.kind = kind;
    return out;
}

// On the map at (x, y) of the block, the map reachable, a refresh allowed.
inline state::MovementInputs on_map_at(int x, int y, const graph::TileGraph& world = block())
{
    state::MovementInputs inputs;
    inputs.graph = &world;
    inputs.map_page = page_at(x, y);
    inputs.on_map = true;
    inputs.map_reachable = true;
    inputs.refresh_allowed = true;
    return inputs;
}

inline state::RouteCursor cursor_of(state::Route route, std::size_t idx = 0)
{
    state::RouteCursor cursor = state::fresh_cursor(std::move(route));
    cursor.idx = idx;
    return cursor;
}

inline state::Route walk(std::initializer_list<std::pair<int, int>> cells)
{
    state::Route route;
    for (const auto& [x, y] : cells)
    {
        route.emplace_back(leg::Walk{code(x, y)});
    }
    return route;
}

inline fx::StartCooldown secs(int n)
{
    return fx::StartCooldown{std::chrono::seconds(n)};
}

inline std::string text(const state::MovementTransition& transition)
{
    std::string out = state::value(transition.next);
    for (const auto& effect : transition.effects)
    {
        out += " + " + state::value(effect);
    }
    return out;
}

inline state::MovementTransition expect_state(
    state::MovementState next,
    std::vector<state::MovementEffect> effects = {})
{
    return state::MovementTransition{std::move(next), std::move(effects)};
}

} // namespace test_movement
