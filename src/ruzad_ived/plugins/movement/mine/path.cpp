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
    return "маршрут не найден";
}

std::uint32_t MinePlace::packed() const noexcept
{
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

std::expected<MinePath, MinePathError> find_mine_path(
    std::span<const atlas::MineCell, atlas::MINE_CELLS> cells,
    MineCoord start,
    MineCoord goal)
{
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
    if (start == goal)
    {
        return MinePath{};
    }

    // The moves out of every cell, one bit per direction of MINE_DIRS, read
    // in one pass (the rule of atlas::mine_step: both cells walkable and an
    // opening on either side); then a breadth-first search over the cells
    // by index whose inner loop has no branch on the maze. A cell's parent
    // is its index, NO_PARENT before it is reached.
    constexpr std::array<int, 4> OFFSETS = {-int{MINE_GRID}, 1, int{MINE_GRID}, -1};
    std::array<std::uint8_t, atlas::MINE_CELLS> exits{};
    for (std::size_t i = 0; i < atlas::MINE_CELLS; ++i)
    {
        // A cell that is not walkable counts as one without exits or entries.
        exits[i] = cells[i].walkable ? static_cast<std::uint8_t>(cells[i].exits | 0x10U) : 0;
    }
    std::array<std::uint8_t, atlas::MINE_CELLS> moves{};
    for (std::size_t i = 0; i < atlas::MINE_CELLS; ++i)
    {
        const std::size_t x = i % MINE_GRID;
        const std::size_t y = i / MINE_GRID;
        const unsigned own = exits[i];
        const unsigned up = y > 0 ? exits[i - MINE_GRID] : 0;
        const unsigned right = x + 1 < MINE_GRID ? exits[i + 1] : 0;
        const unsigned down = y + 1 < MINE_GRID ? exits[i + MINE_GRID] : 0;
        const unsigned left = x > 0 ? exits[i - 1] : 0;
        const auto both = [own](unsigned other) {
            return (own & other & 0x10U) != 0;
        };
        const bool go_up = both(up) && ((own & atlas::EXIT_UP) != 0 || (up & atlas::EXIT_DOWN) != 0);
        const bool go_right = both(right) && ((own & atlas::EXIT_RIGHT) != 0 || (right & atlas::EXIT_LEFT) != 0);
        const bool go_down = both(down) && ((own & atlas::EXIT_DOWN) != 0 || (down & atlas::EXIT_UP) != 0);
        const bool go_left = both(left) && ((own & atlas::EXIT_LEFT) != 0 || (left & atlas::EXIT_RIGHT) != 0);
        moves[i] = static_cast<std::uint8_t>(
            unsigned{go_up} | unsigned{go_right} << 1 | unsigned{go_down} << 2 | unsigned{go_left} << 3);
    }
    constexpr std::uint16_t NO_PARENT = 0xFFFF;
    std::array<std::uint16_t, atlas::MINE_CELLS> parent;
    parent.fill(NO_PARENT);
    // One slot more than cells: a step that reaches nothing new is written
    // past the last one taken.
    std::array<std::uint16_t, atlas::MINE_CELLS + 1> queue;
    const auto start_index = static_cast<std::uint16_t>(atlas::cell_index(start.x, start.y));
    const auto goal_index = static_cast<std::uint16_t>(atlas::cell_index(goal.x, goal.y));
    parent[start_index] = start_index;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = start_index;
    bool found = false;
    while (head < tail && !found)
    {
        const std::uint16_t at = queue[head++];
        const std::uint8_t open = moves[at];
        for (std::size_t d = 0; d < OFFSETS.size(); ++d)
        {
            // A closed direction looks at the cell itself, reached already.
            const bool step = ((open >> d) & 1U) != 0;
            const auto next = static_cast<std::uint16_t>(step ? at + OFFSETS[d] : at);
            const bool fresh = parent[next] == NO_PARENT;
            parent[next] = fresh ? at : parent[next];
            queue[tail] = next;
            tail += fresh ? 1 : 0;
            if (fresh && next == goal_index)
            {
                found = true;
                break;
            }
        }
    }
    if (!found)
    {
        return std::unexpected(MinePathError::NoRoute);
    }
    std::size_t steps = 0;
    for (std::uint16_t at = goal_index; at != start_index; at = parent[at])
    {
        ++steps;
    }
    MinePath path(steps);
    for (std::uint16_t at = goal_index; at != start_index; at = parent[at])
    {
        path[--steps] = MineCoord{static_cast<std::uint8_t>(at % MINE_GRID), static_cast<std::uint8_t>(at / MINE_GRID)};
    }
    return path;
}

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
        legs.push_back(
            {std::move(*steps), cell.x, cell.y, down ? MineLegEnd::DownLift : MineLegEnd::UpLift, current->level});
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
