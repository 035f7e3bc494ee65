#pragma once

// Journal entries split by game day: the game's calendar day begins at
// midnight of UTC+3, and the entries' local timestamps are first moved onto
// the game server's clock by a correction worked out once per reading.
//
// Thread: any; pure.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::rules::game_days
{

inline constexpr std::int64_t DAY_MS = 86'400'000;
inline constexpr std::int64_t HALF_DAY_MS = 43'200'000;
// The game's day boundary lies three hours after UTC midnight.
inline constexpr std::int64_t DAY_OFFSET_MS = 10'800'000;

// The server's time of day against the local UTC+3 time of day, wrapped into
// [-12 h, 12 h); 0 without a server time of day. A clock before 1970 reads as
// local midnight UTC+3.
[[nodiscard]] std::int64_t server_clock_correction(std::optional<std::uint32_t> server_ms_of_day, std::int64_t now_ms);

// The start of the game day that holds `ts_ms` once corrected: a UTC+3
// midnight on the corrected timeline. A stamp beyond the 64-bit range of the
// arithmetic counts as the latest one it can hold.
[[nodiscard]] std::int64_t game_day_start(std::uint64_t ts_ms, std::int64_t correction);

// One day's totals.
template <class Totals>
struct DayTotals
{
    std::int64_t start_ms = 0;
    Totals totals{};
};

// The totals of each day that has an entry, newest day first.
template <class Totals, class Entry, class Stamp, class Fold>
[[nodiscard]] std::vector<DayTotals<Totals>> split_by_day(
    std::span<const Entry> entries,
    std::int64_t correction,
    Stamp stamp,
    Fold fold)
{
    std::map<std::int64_t, Totals, std::greater<>> days;
    for (const auto& entry : entries)
    {
        fold(days[game_day_start(stamp(entry), correction)], entry);
    }
    std::vector<DayTotals<Totals>> out;
    out.reserve(days.size());
    for (auto& [start, totals] : days)
    {
        out.push_back(DayTotals<Totals>{.start_ms = start, .totals = std::move(totals)});
    }
    return out;
}

// [{"start_ms", "totals"}, …] in the list's order.
template <class Totals, class View>
[[nodiscard]] nlohmann::ordered_json days_json(const std::vector<DayTotals<Totals>>& days, View view)
{
    auto out = nlohmann::ordered_json::array();
    for (const auto& day : days)
    {
        nlohmann::ordered_json one;
        one["start_ms"] = day.start_ms;
        one["totals"] = view(day.totals);
        out.push_back(std::move(one));
    }
    return out;
}

} // namespace ruzad_ived::rules::game_days
