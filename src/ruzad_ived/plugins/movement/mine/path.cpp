/*
 * Finds shortest walks on one mine level and strings them into a route across the levels of one
 * mine. A breadth-first search yields the cells to step through; the route planner runs it once
 * per level, from the current cell to a lift or to the goal, then carries on from the opposite
 * lift of the neighbouring level. Nothing is kept between calls: the atlas comes in as an
 * argument, or from atlas::mine_atlas() in the short overloads. The search reports failure as an
 * enum value, which the planners turn into Russian text.
 */
#include "ruzad_ived/plugins/movement/mine/path.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace ruzad_ived::plugins::movement::mine::path
{

namespace
{

using atlas::MINE_GRID;

std::string missing_level_text(std::uint8_t level, std::uint8_t mine_id)
{
    // fmt prints a std::uint8_t as a number, so level 3 appears as the digit 3 and not as a
    // control character.
    return fmt::format("уровень {} рудника {} не описан в атласе", level, mine_id);
}

std::string missing_lift_text(std::uint8_t level)
{
    return fmt::format("Лифты уровня {} не описаны", level);
}

bool inside(MineCoord c) noexcept
{
    return c.x < MINE_GRID && c.y < MINE_GRID;
}

} // namespace

std::string mine_path_error_text(MinePathError error)
{
    switch (error)
    {
        case MinePathError::StartBlocked:
            return "стартовая клетка непроходима";
        case MinePathError::GoalBlocked:
            return "клетка назначения непроходима";
        case MinePathError::NoRoute:
            return "маршрут не найден";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path.
    return "маршрут не найден";
}

// One byte per field, x lowest: x 1, y 2, mine 3 and level 4 give 0x04030201. unpack mirrors these
// shifts, so the two must change together.
std::uint32_t MinePlace::packed() const noexcept
{
    // Each byte is widened before its shift; left as a std::uint8_t it would promote to int, where
    // a level of 128 or more would reach the sign bit.
    return std::uint32_t{x} | (std::uint32_t{y} << 8) | (std::uint32_t{mine_id} << 16) | (std::uint32_t{level} << 24);
}

MinePlace MinePlace::unpack(std::uint32_t value) noexcept
{
    return MinePlace{
        .x = static_cast<std::uint8_t>(value),
        .y = static_cast<std::uint8_t>(value >> 8),
        .mine_id = static_cast<std::uint8_t>(value >> 16),
        .level = static_cast<std::uint8_t>(value >> 24)};
}

std::string_view leg_end_name(MineLegEnd end) noexcept
{
    switch (end)
    {
        case MineLegEnd::UpLift:
            return "up-lift";
        case MineLegEnd::DownLift:
            return "down-lift";
        case MineLegEnd::Goal:
            return "goal";
    }
    return "goal";
}

// Returns the cells after start up to and including goal, in walking order, so the size is the
// number of steps. Cells are reached in order of distance, so the first arrival at the goal uses
// the fewest steps.
std::expected<MinePath, MinePathError> find_mine_path(
    std::span<const atlas::MineCell, atlas::MINE_CELLS> cells,
    MineCoord start,
    MineCoord goal)
{
    // The bounds tests come before any indexing, since the span does not check its index.
    if (!inside(start))
    {
        return std::unexpected(MinePathError::StartBlocked);
    }
    if (!inside(goal))
    {
        return std::unexpected(MinePathError::GoalBlocked);
    }
    if (!cells[atlas::cell_index(start.x, start.y)].walkable)
    {
        return std::unexpected(MinePathError::StartBlocked);
    }
    if (!cells[atlas::cell_index(goal.x, goal.y)].walkable)
    {
        return std::unexpected(MinePathError::GoalBlocked);
    }
    // Tested after the walkable checks, so a blocked cell is an error even when it is both start
    // and goal. An empty path means already there.
    if (start == goal)
    {
        return MinePath{};
    }

    // The level framed by a border of cells that are not walkable, so that
    // no step leaves the array. Each cell's byte holds its exit bits, 0x10
    // when walkable and 0x20 once the search reached it; a step goes where
    // both cells are walkable and either side has the opening (the rule of
    // atlas::mine_step). A reached cell's parent is the index it was
    // reached from.
    constexpr std::size_t WIDTH = std::size_t{MINE_GRID} + 2;
    constexpr std::size_t FRAMED = WIDTH * WIDTH;
    constexpr unsigned WALKABLE = 0x10;
    constexpr unsigned REACHED = 0x20;
    // Shifts by one row and one column to make room for the border: cell (0, 0) lands on index
    // WIDTH + 1.
    const auto framed = [](std::size_t x, std::size_t y) {
        return static_cast<std::uint16_t>((y + 1) * WIDTH + x + 1);
    };
    // The zero fill is the border itself: the loop below writes only the inner cells.
    std::array<std::uint8_t, FRAMED> open{};
    for (std::size_t y = 0; y < MINE_GRID; ++y)
    {
        for (std::size_t x = 0; x < MINE_GRID; ++x)
        {
            const auto& cell = cells[y * MINE_GRID + x];
            // Multiplying by the flag clears the whole byte of an unwalkable cell, its exits
            // included.
            open[framed(x, y)] = static_cast<std::uint8_t>((cell.exits | WALKABLE) * unsigned{cell.walkable});
        }
    }
    // Left uninitialised: an entry is read only for a reached cell other than the start, and step
    // writes it when the cell is reached.
    std::array<std::uint16_t, FRAMED> parent;
    std::array<std::uint16_t, atlas::MINE_CELLS> queue;
    const std::uint16_t start_index = framed(start.x, start.y);
    const std::uint16_t goal_index = framed(goal.x, goal.y);
    // Marking the start keeps the search from entering it again, so the walk back through the
    // parents has a fixed end.
    open[start_index] |= REACHED;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = start_index;
    constexpr std::uint16_t ROW = WIDTH;
    bool found = false;
    // Ends after the pass that reaches the goal, or with an empty queue when there is no route.
    // The remaining steps of that last pass cannot change the goal's parent, because the goal is
    // already marked.
    while (head < tail && !found)
    {
        const std::uint16_t at = queue[head++];
        const unsigned own = open[at];
        // A step joins the queue when it is open and its cell not reached.
        // Inlined by force: left to itself the compiler calls it, at twice
        // the cost of the search.
        const auto step = [&](std::uint16_t next, unsigned exit, unsigned entry) __attribute__((always_inline))
        {
            const unsigned other = open[next];
            // One branch: the three tests joined without short cuts.
            const bool walk = (own & other & WALKABLE) != 0;
            const bool opening = ((own & exit) | (other & entry)) != 0;
            const bool fresh = (other & REACHED) == 0;
            if (walk & opening & fresh)
            {
                // Marked on joining the queue, not on leaving it, so a cell is queued at most once
                // and the queue cannot outgrow the level.
                open[next] = static_cast<std::uint8_t>(other | REACHED);
                parent[next] = at;
                queue[tail++] = next;
                found = found || next == goal_index;
            }
        };
        // The directions in the order of MINE_DIRS, so that ties go the same way.
        step(at - ROW, atlas::EXIT_UP, atlas::EXIT_DOWN);
        step(at + 1, atlas::EXIT_RIGHT, atlas::EXIT_LEFT);
        step(at + ROW, atlas::EXIT_DOWN, atlas::EXIT_UP);
        step(at - 1, atlas::EXIT_LEFT, atlas::EXIT_RIGHT);
    }
    if (!found)
    {
        return std::unexpected(MinePathError::NoRoute);
    }
    // The cells from the goal back, one walk of the parents, then turned.
    static constexpr auto COORDS = [] {
        std::array<MineCoord, FRAMED> out{};
        for (std::size_t i = 0; i < FRAMED; ++i)
        {
            // The inverse of framed: index WIDTH + 1 gives (0, 0). Border entries wrap to 255 but
            // are never looked up, as the search does not reach them.
            out[i] = MineCoord{static_cast<std::uint8_t>(i % WIDTH - 1), static_cast<std::uint8_t>(i / WIDTH - 1)};
        }
        return out;
    }();
    std::array<MineCoord, atlas::MINE_CELLS> back;
    std::size_t steps = 0;
    for (std::uint16_t at = goal_index; at != start_index; at = parent[at])
    {
        back[steps++] = COORDS[at];
    }
    // back holds the goal first, so its filled part is read in reverse: goal, b, a becomes a, b,
    // goal.
    MinePath path(back.rend() - static_cast<std::ptrdiff_t>(steps), back.rend());
    return path;
}

// Going from level 1 to level 3 gives three legs: to the down lift of 1, to the down lift of 2,
// then to the goal on 3. Any failure discards the legs gathered so far.
std::expected<std::vector<MineLeg>, std::string> plan_mine_route(
    const atlas::MineAtlas& atlas,
    MinePlace start,
    MinePlace goal)
{
    if (start.mine_id != goal.mine_id)
    {
        return std::unexpected(std::string("Цель в другой шахте"));
    }
    const auto* goal_level = atlas::find_mine_level(atlas, goal.mine_id, goal.level);
    if (goal_level == nullptr)
    {
        return std::unexpected(missing_level_text(goal.level, goal.mine_id));
    }
    const auto* current = atlas::find_mine_level(atlas, start.mine_id, start.level);
    if (current == nullptr)
    {
        return std::unexpected(missing_level_text(start.level, start.mine_id));
    }
    MineCoord cell{start.x, start.y};
    std::vector<MineLeg> legs;
    // Each pass crosses one level, so a route never takes more passes than
    // there are level numbers.
    while (true)
    {
        if (current->level == goal.level)
        {
            auto steps = find_mine_path(current->cells, cell, MineCoord{goal.x, goal.y});
            if (!steps)
            {
                return std::unexpected(mine_path_error_text(steps.error()));
            }
            legs.push_back({std::move(*steps), cell.x, cell.y, MineLegEnd::Goal, current->level});
            return legs;
        }
        // Larger level numbers lie further down.
        const bool down = current->level < goal.level;
        const auto lift = atlas::lift_cell(*current, down);
        if (!lift)
        {
            return std::unexpected(missing_lift_text(current->level));
        }
        auto steps = find_mine_path(current->cells, cell, MineCoord{lift->first, lift->second});
        if (!steps)
        {
            return std::unexpected(mine_path_error_text(steps.error()));
        }
        // A walker already on the lift cell still gets a leg, with an empty path, so the lift ride
        // is not lost.
        legs.push_back(
            {std::move(*steps), cell.x, cell.y, down ? MineLegEnd::DownLift : MineLegEnd::UpLift, current->level});
        // Keeps the next number in range: level 0 is never entered from above, and 255 + 1 would
        // wrap to 0 in a std::uint8_t.
        if ((!down && current->level <= 1) || (down && current->level == 255))
        {
            return std::unexpected(missing_lift_text(current->level));
        }
        const auto next_number = static_cast<std::uint8_t>(down ? current->level + 1 : current->level - 1);
        const auto* next = atlas::find_mine_level(atlas, start.mine_id, next_number);
        if (next == nullptr)
        {
            return std::unexpected(missing_lift_text(current->level));
        }
        // A ride down arrives at the next level's up lift, and a ride up at its down lift; the
        // next leg starts there.
        const auto arrival = atlas::lift_cell(*next, !down);
        if (!arrival)
        {
            return std::unexpected(missing_lift_text(next->level));
        }
        current = next;
        cell = MineCoord{arrival->first, arrival->second};
    }
}

std::expected<std::vector<MineLeg>, std::string> plan_mine_route(MinePlace start, MinePlace goal)
{
    return plan_mine_route(atlas::mine_atlas(), start, goal);
}

// Plans within the current level only: the goal has no mine or level of its own.
std::expected<MinePath, std::string> path_from_page(
    const atlas::MineAtlas& atlas,
    const std::optional<MinePlace>& current,
    MineCoord goal)
{
    if (!current)
    {
        return std::unexpected(std::string("нет данных шахты"));
    }
    const auto* level = atlas::find_mine_level(atlas, current->mine_id, current->level);
    if (level == nullptr)
    {
        return std::unexpected(missing_level_text(current->level, current->mine_id));
    }
    auto path = find_mine_path(level->cells, MineCoord{current->x, current->y}, goal);
    if (!path)
    {
        return std::unexpected(mine_path_error_text(path.error()));
    }
    return std::move(*path);
}

std::expected<MinePath, std::string> path_from_page(const std::optional<MinePlace>& current, MineCoord goal)
{
    return path_from_page(atlas::mine_atlas(), current, goal);
}

} // namespace ruzad_ived::plugins::movement::mine::path
