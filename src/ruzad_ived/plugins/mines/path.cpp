#include "ruzad_ived/plugins/mines/path.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

namespace ruzad_ived::plugins::mines::path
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

    // The level framed by a border of cells that are not walkable, so that
    // no step leaves the array: each cell's byte holds its exit bits and
    // 0x10 when walkable. From it, in one pass, each cell's moves (the rule
    // of atlas::mine_step: both cells walkable and an opening on either
    // side), one bit a direction in the places of the exit bits; 0x20 marks
    // a cell the search reached. A reached cell's parent is the index it was
    // reached from.
    constexpr std::size_t WIDTH = std::size_t{MINE_GRID} + 2;
    constexpr std::size_t FRAMED = WIDTH * WIDTH;
    constexpr std::uint16_t ROW = WIDTH;
    constexpr unsigned WALKABLE = 0x10;
    constexpr unsigned REACHED = 0x20;
    const auto framed = [](std::size_t x, std::size_t y) {
        return static_cast<std::uint16_t>((y + 1) * WIDTH + x + 1);
    };
    // The moves are worked out eight cells at a time from the first row of
    // the level on, to a whole number of words past its last; the bytes read
    // past the frame are zero.
    using Word = std::uint64_t;
    constexpr std::size_t FIRST = WIDTH;
    constexpr std::size_t LAST = FIRST + (FRAMED - 2 * WIDTH + sizeof(Word) - 1) / sizeof(Word) * sizeof(Word);
    std::array<std::uint8_t, LAST + WIDTH> open{};
    for (std::size_t y = 0; y < MINE_GRID; ++y)
    {
        for (std::size_t x = 0; x < MINE_GRID; ++x)
        {
            const auto& cell = cells[y * MINE_GRID + x];
            // A mask, not a branch: the walkable cells of a level follow no
            // pattern a prediction would learn.
            open[framed(x, y)] = static_cast<std::uint8_t>((cell.exits | WALKABLE) & (0u - unsigned{cell.walkable}));
        }
    }
    // Zero outside the words worked out: steps from the edge rows read there.
    std::array<std::uint8_t, LAST + WIDTH> moves{};
    {
        // Each byte of a word on its own: the shifts carry bits between
        // bytes only into bits the masks drop.
        constexpr Word BYTES = 0x0101'0101'0101'0101;
        const auto word_at = [&open](std::size_t at) {
            Word word;
            std::memcpy(&word, open.data() + at, sizeof word);
            return word;
        };
        for (std::size_t at = FIRST; at < LAST; at += sizeof(Word))
        {
            const Word own = word_at(at);
            const Word up = word_at(at - ROW);
            const Word right = word_at(at + 1);
            const Word down = word_at(at + ROW);
            const Word left = word_at(at - 1);
            // The walkable bits of both cells moved onto the direction's
            // bit, and the own exit or the other's opposite exit.
            const Word word = (((own & up) >> 4) & (own | (up >> 2)) & (BYTES * atlas::EXIT_UP)) |
                              (((own & right) >> 3) & (own | (right >> 2)) & (BYTES * atlas::EXIT_RIGHT)) |
                              (((own & down) >> 2) & (own | (down << 2)) & (BYTES * atlas::EXIT_DOWN)) |
                              (((own & left) >> 1) & (own | (left << 2)) & (BYTES * atlas::EXIT_LEFT));
            std::memcpy(moves.data() + at, &word, sizeof word);
        }
    }
    std::array<std::uint16_t, FRAMED> parent;
    std::array<std::uint16_t, atlas::MINE_CELLS> queue;
    const std::uint16_t start_index = framed(start.x, start.y);
    const std::uint16_t goal_index = framed(goal.x, goal.y);
    moves[start_index] |= REACHED;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = start_index;
    bool found = false;
    while (head < tail && !found)
    {
        const std::uint16_t at = queue[head++];
        // A move joins the queue when its cell is not reached yet; the cell
        // loses its move back, so that in a passage only the way on is left.
        const auto step = [&](std::uint16_t next, unsigned back) __attribute__((always_inline))
        {
            const unsigned other = moves[next];
            if ((other & REACHED) == 0)
            {
                moves[next] = static_cast<std::uint8_t>((other | REACHED) & ~back);
                parent[next] = at;
                queue[tail++] = next;
                found = found || next == goal_index;
            }
        };
        // The directions in the order of MINE_DIRS, so that ties go the same way.
        const auto visit = [&]<unsigned WAYS>() __attribute__((always_inline))
        {
            if constexpr ((WAYS & atlas::EXIT_UP) != 0)
            {
                step(at - ROW, atlas::EXIT_DOWN);
            }
            if constexpr ((WAYS & atlas::EXIT_RIGHT) != 0)
            {
                step(at + 1, atlas::EXIT_LEFT);
            }
            if constexpr ((WAYS & atlas::EXIT_DOWN) != 0)
            {
                step(at + ROW, atlas::EXIT_UP);
            }
            if constexpr ((WAYS & atlas::EXIT_LEFT) != 0)
            {
                step(at - 1, atlas::EXIT_RIGHT);
            }
        };
        // One jump on the cell's moves in place of a branch a direction.
        switch (moves[at] & 0x0F)
        {
            case 1:
                visit.template operator()<1>();
                break;
            case 2:
                visit.template operator()<2>();
                break;
            case 3:
                visit.template operator()<3>();
                break;
            case 4:
                visit.template operator()<4>();
                break;
            case 5:
                visit.template operator()<5>();
                break;
            case 6:
                visit.template operator()<6>();
                break;
            case 7:
                visit.template operator()<7>();
                break;
            case 8:
                visit.template operator()<8>();
                break;
            case 9:
                visit.template operator()<9>();
                break;
            case 10:
                visit.template operator()<10>();
                break;
            case 11:
                visit.template operator()<11>();
                break;
            case 12:
                visit.template operator()<12>();
                break;
            case 13:
                visit.template operator()<13>();
                break;
            case 14:
                visit.template operator()<14>();
                break;
            case 15:
                visit.template operator()<15>();
                break;
            default:
                break;
        }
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
            out[i] = MineCoord{static_cast<std::uint8_t>(i % WIDTH - 1), static_cast<std::uint8_t>(i / WIDTH - 1)};
        }
        return out;
    }();
    std::array<std::uint16_t, atlas::MINE_CELLS> back;
    std::size_t steps = 0;
    for (std::uint16_t at = goal_index; at != start_index; at = parent[at])
    {
        back[steps++] = at;
    }
    // Room for the whole path at once, each cell written once.
    MinePath path;
    path.reserve(steps);
    for (std::size_t i = steps; i > 0; --i)
    {
        path.push_back(COORDS[back[i - 1]]);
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

} // namespace ruzad_ived::plugins::mines::path
