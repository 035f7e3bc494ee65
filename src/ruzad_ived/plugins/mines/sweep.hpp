#pragma once

// Which target of a sweep comes next: the level's passages as a tree rooted
// at the character's cell, the branch whose deepest target is nearest
// entered first. Chosen afresh from the current cell at every call.

#include <optional>
#include <span>

#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace ruzad_ived::plugins::mines::sweep
{

// None for an empty set, a character's cell off the grid or not walkable,
// or when no target is reachable. The character's own cell is never chosen;
// the order of `targets` does not matter.
[[nodiscard]] std::optional<parser::MineCoord> next_sweep_target(
    std::span<const atlas::MineCell, atlas::MINE_CELLS> cells,
    parser::MineCoord from,
    std::span<const parser::MineCoord> targets);

} // namespace ruzad_ived::plugins::mines::sweep
