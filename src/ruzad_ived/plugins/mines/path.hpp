#pragma once

// Paths on one mine level, routes across levels by lift, and the path from
// the character's place on the page. Pure functions of their arguments and
// the shared atlas; failures are the Russian texts the walker shows.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace ruzad_ived::plugins::mines::path
{

using parser::MineCoord;

// The cells after the start in walking order, the goal last.
using MinePath = std::vector<MineCoord>;

enum class MinePathError : std::uint8_t
{
    StartBlocked,
    GoalBlocked,
    NoRoute,
};

// "стартовая клетка непроходима", "клетка назначения непроходима", "маршрут не найден".
[[nodiscard]] std::string mine_path_error_text(MinePathError error);

struct MinePlace
{
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;

    friend bool operator==(const MinePlace&, const MinePlace&) = default;

    // x in the lowest byte, then y, mine_id and level.
    [[nodiscard]] std::uint32_t packed() const noexcept;
    [[nodiscard]] static MinePlace unpack(std::uint32_t value) noexcept;
};

enum class MineLegEnd : std::uint8_t
{
    UpLift = 0,
    DownLift = 1,
    Goal = 2,
};

// "up-lift", "down-lift", "goal".
[[nodiscard]] std::string_view leg_end_name(MineLegEnd end) noexcept;

struct MineLeg
{
    MinePath steps{};
    std::uint8_t from_x = 0;
    std::uint8_t from_y = 0;
    MineLegEnd end = MineLegEnd::Goal;
    std::uint8_t level = 0;

    friend bool operator==(const MineLeg&, const MineLeg&) = default;
};

// A shortest path in steps; ties go to the neighbour tried first (up, right,
// down, left) in queue order.
[[nodiscard]] std::expected<MinePath, MinePathError> find_mine_path(
    std::span<const atlas::MineCell, atlas::MINE_CELLS> cells,
    MineCoord start,
    MineCoord goal);

// Legs on the start's level, through the lifts, to the goal on its level.
[[nodiscard]] std::expected<std::vector<MineLeg>, std::string> plan_mine_route(
    const atlas::MineAtlas& atlas,
    MinePlace start,
    MinePlace goal);
[[nodiscard]] std::expected<std::vector<MineLeg>, std::string> plan_mine_route(MinePlace start, MinePlace goal);

// From the character's place (none before the first mine page) to a cell of
// its level.
[[nodiscard]] std::expected<MinePath, std::string> path_from_page(
    const atlas::MineAtlas& atlas,
    const std::optional<MinePlace>& current,
    MineCoord goal);
[[nodiscard]] std::expected<MinePath, std::string> path_from_page(
    const std::optional<MinePlace>& current,
    MineCoord goal);

} // namespace ruzad_ived::plugins::mines::path
