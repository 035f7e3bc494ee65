#pragma once

// The calendar of the game's recurring events: herb change, sieges, exchange
// trading, the arena tournament and the junk dealer's shop. Their timetables
// are the client's own; from the game's clock the next time of each follows.
//
// Thread: any; pure.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruzad_ived::plugins::game_events
{

struct Interval
{
    std::uint32_t period = 86400;
    std::uint32_t offset = 0;
};

// An entry of the city defence siege timetable, by its index.
struct CityDefence
{
    std::uint8_t index = 0;
};

struct DailyTime
{
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
};

struct WeeklyTime
{
    // 0 Monday … 6 Sunday.
    std::uint8_t weekday = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
};

struct Daily
{
    std::span<const DailyTime> times;
};

struct Weekly
{
    std::span<const WeeklyTime> times;
};

using GameEventSchedule = std::variant<Interval, CityDefence, Daily, Weekly>;

struct GameEvent
{
    std::string_view id;
    std::string_view name;
    std::string_view icon;
    // "start" or "announcement".
    std::string_view target;
    GameEventSchedule schedule;
};

[[nodiscard]] std::span<const GameEvent> game_event_catalog();

// `week_time`: seconds since Monday 00:00 game time. Seconds (at least 1)
// until the schedule's next time strictly after it.
[[nodiscard]] std::uint32_t game_event_next_occurrence(const GameEventSchedule& schedule, std::uint32_t week_time);

// The answer of the calendar: one entry per event, in catalog order, from the
// local clock (Unix ms, for the date) and the server's time of day (ms).
[[nodiscard]] nlohmann::ordered_json game_events_at(std::uint64_t local_ms, std::uint32_t server_ms_of_day);

} // namespace ruzad_ived::plugins::game_events
