#include "ruzad_ived/rules/game_days.hpp"

#include <algorithm>
#include <limits>

namespace ruzad_ived::rules::game_days
{

namespace
{

// The remainder in [0, DAY_MS), for negative values too.
std::int64_t floor_mod_day(std::int64_t value)
{
    const std::int64_t rest = value % DAY_MS;
    return rest < 0 ? rest + DAY_MS : rest;
}

} // namespace

std::int64_t server_clock_correction(std::optional<std::uint32_t> server_ms_of_day, std::int64_t now_ms)
{
    if (!server_ms_of_day)
    {
        return 0;
    }
    const std::int64_t local = now_ms < 0 ? DAY_OFFSET_MS : floor_mod_day(now_ms + DAY_OFFSET_MS);
    const std::int64_t wrapped = floor_mod_day(static_cast<std::int64_t>(*server_ms_of_day) - local + HALF_DAY_MS);
    return wrapped - HALF_DAY_MS;
}

std::int64_t game_day_start(std::uint64_t ts_ms, std::int64_t correction)
{
    // A stamp far past any real date (a damaged journal line) is held where
    // the day arithmetic cannot overflow; the correction is at most half a day.
    constexpr auto LATEST = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - 2 * DAY_MS);
    correction = std::clamp(correction, -HALF_DAY_MS, HALF_DAY_MS);
    const std::int64_t corrected = static_cast<std::int64_t>(std::min(ts_ms, LATEST)) + correction;
    return corrected - floor_mod_day(corrected + DAY_OFFSET_MS);
}

} // namespace ruzad_ived::rules::game_days
