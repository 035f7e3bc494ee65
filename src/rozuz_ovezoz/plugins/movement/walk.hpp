#pragma once

// The walk steps of a sequence: a tracked route asked of the movement driver,
// its report awaited while the run's detail follows the walk, Stop and Pause
// carried out by cancelling the route, and an unattended run's failed walk
// retried for up to 900 s. The feature's init hands them the movement record
// when it registers them with the sequences. Also the detail and retry texts,
// as plain functions.
//
// Thread: the runner's task; the texts are pure.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/sequences/waits.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/movement/driver/state.hpp"
#include "ruzad_ived/plugins/movement/route.hpp"

namespace rozuz_ovezoz::plugins::movement::walk
{

using sequences::StepOutcome;

inline constexpr std::string_view BUSY_TEXT = "маршрут уже активен — остановите его перед запуском последовательности";
inline constexpr std::string_view SCROLL_ONLY_TEXT = "с этой клетки не дойти без Свитка Телепорта";
inline constexpr std::string_view DRIVER_GONE_TEXT = "маршрут прерван (драйвер движения недоступен)";

// True when a sequence's walk may start from this movement phase.
[[nodiscard]] bool walk_may_start(const ruzad_ived::plugins::movement::driver::state::MovementState& state);

// The detail a walk shows for the movement phase: the hold in a town or the
// tiredness wait, else the step's label.
[[nodiscard]] std::string walk_detail(
    const ruzad_ived::plugins::movement::driver::state::MovementState& state,
    const std::optional<ruzad_ived::page::PageKind>& page,
    std::string_view label);

// The retry bookkeeping of one walk step.
struct RetryClock
{
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::uint32_t attempts = 0;
};

// The wait before the next try after a failure at `now`: 10 s first, then
// 60 s, never past 900 s after the first failure; none once that is over.
[[nodiscard]] std::optional<std::chrono::milliseconds> next_retry(
    RetryClock& clock,
    std::chrono::steady_clock::time_point now);

// "«N»: путь не удался (T) — повтор через S с."
[[nodiscard]] std::string retry_chat_line(std::string_view name, std::string_view error, std::int64_t seconds);

// The code of the movement map's tile at the last map page's position; none
// without a page or for a position off the grid.
[[nodiscard]] std::optional<std::string> map_page_tile(const plugins::movement::MovementRecord& movement);

[[nodiscard]] StepOutcome run_walk_step(
    sequences::waits::RunContext& run,
    const ruzad_ived::plugins::movement::route::TravelTarget& dest,
    plugins::movement::MovementRecord& movement);

} // namespace rozuz_ovezoz::plugins::movement::walk
