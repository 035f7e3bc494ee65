/*
 * Builds a breadth-first tree of the cells reachable from the character's cell, then prunes it to
 * the branches that lead to targets. Heights computed from the far end back to the root tell how
 * deep each kept branch runs, and a depth-first walk that prefers low branches returns the first
 * target it meets. The node array, indexed by cell, carries parent links, marks and heights from
 * one pass to the next, so the passes must keep their order.
 */
#include "ruzad_ived/plugins/mines/sweep.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace ruzad_ived::plugins::mines::sweep
{

namespace
{

using atlas::cell_index;
using atlas::MINE_CELLS;
using atlas::MINE_GRID;
using parser::MineCoord;

struct Node
{
    bool visited = false;
    bool has_parent = false;
    MineCoord parent{};
    bool on_branch = false;
    bool target = false;
    // Steps from this cell to the deepest target below it on the kept branches; a target with
    // nothing beyond it stays at 0.
    std::uint16_t height = 0;
};

std::size_t index_of(MineCoord c) noexcept
{
    return cell_index(c.x, c.y);
}

} // namespace

std::optional<MineCoord> next_sweep_target(
    std::span<const atlas::MineCell, MINE_CELLS> cells,
    MineCoord from,
    std::span<const MineCoord> targets)
{
    if (targets.empty() || from.x >= MINE_GRID || from.y >= MINE_GRID || !cells[index_of(from)].walkable)
    {
        return std::nullopt;
    }
    std::array<Node, MINE_CELLS> nodes{};
    // Serves as the queue and later as the top-down order of the tree. A cell enters once, so
    // MINE_CELLS slots are enough.
    std::array<MineCoord, MINE_CELLS> order{};
    std::size_t reached = 0;
    nodes[index_of(from)].visited = true;
    order[reached++] = from;
    for (std::size_t head = 0; head < reached; ++head)
    {
        const MineCoord at = order[head];
        for (const auto dir : atlas::MINE_DIRS)
        {
            const auto next = atlas::mine_step(cells, at.x, at.y, dir);
            if (!next)
            {
                continue;
            }
            auto& node = nodes[cell_index(next->first, next->second)];
            if (node.visited)
            {
                continue;
            }
            node.visited = true;
            node.has_parent = true;
            node.parent = at;
            order[reached++] = MineCoord{next->first, next->second};
        }
    }

    for (const auto target : targets)
    {
        if (target == from || target.x >= MINE_GRID || target.y >= MINE_GRID || !nodes[index_of(target)].visited)
        {
            continue;
        }
        nodes[index_of(target)].target = true;
        for (MineCoord at = target;;)
        {
            auto& node = nodes[index_of(at)];
            // An earlier target has already marked the rest of the way to the root.
            if (node.on_branch)
            {
                break;
            }
            node.on_branch = true;
            if (!node.has_parent)
            {
                break;
            }
            at = node.parent;
        }
    }
    if (!nodes[index_of(from)].on_branch)
    {
        return std::nullopt;
    }

    // Going backwards, a child's height is final before its parent reads it: a lone target three
    // steps away gives 0, 1, 2 and then 3 at the root.
    for (std::size_t i = reached; i-- > 0;)
    {
        const auto& node = nodes[index_of(order[i])];
        if (!node.on_branch || !node.has_parent)
        {
            continue;
        }
        auto& parent = nodes[index_of(node.parent)];
        const auto raised = static_cast<std::uint16_t>(node.height + 1);
        parent.height = std::max(parent.height, raised);
    }

    const auto sweep_order_less = [&](MineCoord a, MineCoord b) {
        const auto ha = nodes[index_of(a)].height;
        const auto hb = nodes[index_of(b)].height;
        if (ha != hb)
        {
            return ha < hb;
        }
        if (a.y != b.y)
        {
            return a.y < b.y;
        }
        return a.x < b.x;
    };

    std::vector<MineCoord> stack{from};
    while (!stack.empty())
    {
        const MineCoord at = stack.back();
        stack.pop_back();
        if (at != from && nodes[index_of(at)].target)
        {
            return at;
        }
        std::vector<MineCoord> children;
        for (const auto dir : atlas::MINE_DIRS)
        {
            const auto next = atlas::mine_step(cells, at.x, at.y, dir);
            if (!next)
            {
                continue;
            }
            const MineCoord child{next->first, next->second};
            const auto& node = nodes[index_of(child)];
            if (node.on_branch && node.has_parent && node.parent == at)
            {
                children.push_back(child);
            }
        }
        std::stable_sort(children.begin(), children.end(), sweep_order_less);
        // Pushed in reverse so that the lowest child is popped next and its whole branch is walked
        // before its siblings: of heights 2 and 5, the 2 goes first.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::mines::sweep
