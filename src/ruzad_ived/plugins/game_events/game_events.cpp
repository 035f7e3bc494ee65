/*
 * Works out how long it is until each recurring game event and returns the list as JSON.
 * game_events_at combines the local date with the server's time of day into one instant, turns
 * that into seconds since Monday in game time, and asks game_event_next_occurrence about each
 * catalog row. That function reduces every kind of schedule to a wait in seconds, where a time
 * that is exactly now counts as a full round away. All tables are constant, so calls share no
 * changing state.
 */
#include "ruzad_ived/plugins/game_events/game_events.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

namespace ruzad_ived::plugins::game_events
{

namespace
{

namespace siege = auto_siege::catalog;

constexpr std::uint32_t DAY = 86'400;
constexpr std::uint32_t WEEK = 7 * DAY;
constexpr std::int64_t DAY_MS = 86'400'000;
constexpr std::int64_t HALF_DAY_MS = DAY_MS / 2;
// Three hours: added to Unix time, it gives the game's wall clock, UTC+3.
constexpr std::int64_t GAME_OFFSET_MS = 10'800'000;

constexpr std::array<DailyTime, 4> TOURNAMENT{{{11, 0}, {15, 0}, {19, 0}, {23, 0}}};
constexpr std::array<WeeklyTime, 2> JUNK_SHOP{{{1, 12, 0}, {4, 21, 0}}};

// Intervals count from midnight, so a period has to divide the day evenly to keep its rhythm
// across days. Herbs, with 21600 and 3000, fall at 00:50, 06:50, 12:50 and 18:50.
constexpr std::array<GameEvent, 7> CATALOG{{
    {"herbs", "Смена трав", "sprout", "start", Interval{21600, 3000}},
    {"siege_oktal", "Осада Октала", "castle", "announcement", CityDefence{2}},
    {"siege_forpost_art", "Осада Форпоста (арт)", "shield-alert", "announcement", CityDefence{1}},
    {"siege_forpost", "Осада Форпоста (без арт)", "shield", "announcement", CityDefence{0}},
    {"exchange", "Торги на бирже", "hand-coins", "announcement", Interval{14400, 0}},
    {"tournament", "Турнир (Арена Октала)", "trophy", "start", Daily{TOURNAMENT}},
    {"junk_shop", "Лавка старьевщика", "shopping-basket", "start", Weekly{JUNK_SHOP}},
}};

std::uint32_t next_daily(std::uint32_t sod, auto times, auto seconds_of)
{
    std::uint32_t best = DAY;
    for (const auto& time : times)
    {
        const std::uint32_t at = seconds_of(time) % DAY;
        // DAY is added before subtracting so the unsigned value can't drop below zero, which needs
        // sod < DAY. At 15:00 the tournament waits are 72000, 0, 14400 and 28800; the 0 becomes
        // DAY, and 14400 (19:00) wins.
        const std::uint32_t wait = (at + DAY - sod) % DAY;
        best = std::min(best, wait == 0 ? DAY : wait);
    }
    return best;
}

// Plain division rounds toward zero; this rounds down, so -1 / 86400 gives -1 and times before an
// epoch land in the previous day.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    return a - floor_div(a, b) * b;
}

} // namespace

std::span<const GameEvent> game_event_catalog()
{
    return CATALOG;
}

std::uint32_t game_event_next_occurrence(const GameEventSchedule& schedule, std::uint32_t week_time)
{
    const std::uint32_t t = week_time % WEEK;
    const std::uint32_t sod = t % DAY;
    if (const auto* interval = std::get_if<Interval>(&schedule))
    {
        // A period of 0 becomes 1, since the modulo below would otherwise divide by zero.
        const std::uint32_t period = std::max<std::uint32_t>(interval->period, 1);
        // The bracket is the time since the last start. For herbs, sod 2999 gives 21600 - 21599 =
        // 1, and sod 3000 gives the whole 21600.
        return period - (sod + period - interval->offset % period) % period;
    }
    if (const auto* defence = std::get_if<CityDefence>(&schedule))
    {
        const auto& kind = siege::SIEGE_KINDS.at(defence->index);
        return next_daily(sod, kind.times, [](const siege::TimeOfDay& at) {
            return std::uint32_t{at.hour} * 3600 + std::uint32_t{at.minute} * 60;
        });
    }
    if (const auto* daily = std::get_if<Daily>(&schedule))
    {
        if (daily->times.empty())
        {
            std::abort(); // every schedule has at least one occurrence
        }
        return next_daily(sod, daily->times, [](const DailyTime& at) {
            return (std::uint32_t{at.hour} * 60 + at.minute) % 1440 * 60;
        });
    }
    // Weekly is what remains here; a further alternative in the variant would make this get throw
    // unless it is handled above.
    const auto& weekly = std::get<Weekly>(schedule);
    if (weekly.times.empty())
    {
        std::abort(); // every schedule has at least one occurrence
    }
    std::uint32_t best = WEEK;
    for (const WeeklyTime& at : weekly.times)
    {
        const std::uint32_t w =
            (std::uint32_t{at.weekday} * DAY + std::uint32_t{at.hour} * 3600 + std::uint32_t{at.minute} * 60) % WEEK;
        // On Friday at 21:00, t is 421200; Tuesday 12:00 (129600) gives 604800 - 291600 = 313200,
        // while Friday's own time gives WEEK.
        best = std::min(best, WEEK - (t + WEEK - w) % WEEK);
    }
    return best;
}

nlohmann::ordered_json game_events_at(std::uint64_t local_ms, std::uint32_t server_ms_of_day)
{
    const auto local = static_cast<std::int64_t>(local_ms);
    // Midnight of the local clock's game day, in Unix ms, plus the server's time of day.
    const std::int64_t today =
        floor_div(local + GAME_OFFSET_MS, DAY_MS) * DAY_MS - GAME_OFFSET_MS + std::int64_t{server_ms_of_day % DAY_MS};
    // Moves by whole days to the instant within half a day of the local clock. With local 23:59
    // and server 00:01, the raw difference of -23 h 58 min becomes +2 min, so the date rolls over
    // with the server.
    const std::int64_t instant = local + floor_mod(today - local + HALF_DAY_MS, DAY_MS) - HALF_DAY_MS;
    const std::int64_t secs = floor_div(instant, 1000) + GAME_OFFSET_MS / 1000;
    const auto sod = static_cast<std::uint32_t>(floor_mod(secs, DAY));
    // Day 0 of the Unix epoch was a Thursday, which is 3 when Monday is 0.
    const auto weekday = static_cast<std::uint32_t>(floor_mod(floor_div(secs, DAY) + 3, 7));
    const std::uint32_t week_time = weekday * DAY + sod;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const GameEvent& event : CATALOG)
    {
        const std::uint32_t until = game_event_next_occurrence(event.schedule, week_time);
        nlohmann::ordered_json entry;
        entry["id"] = event.id;
        entry["name"] = event.name;
        entry["icon"] = event.icon;
        entry["target"] = event.target;
        entry["secs_until"] = until;
        // The clamp keeps a negative instant from turning into a huge unsigned number.
        entry["at_ms"] = static_cast<std::uint64_t>(std::max<std::int64_t>(floor_div(instant, 1000) * 1000, 0)) +
                         std::uint64_t{until} * 1000;
        entry["at_sod"] = (sod + until) % DAY;
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace ruzad_ived::plugins::game_events
