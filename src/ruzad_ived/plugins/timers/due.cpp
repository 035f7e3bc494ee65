/*
 * Works out which occurrence of a timer is current and whether to fire it, report it missed or
 * wait. timer_due_check picks one of four ways of counting: by weekday, by repeat period, by delay
 * since arming, or by daily time of day. The weekday and daily paths take lateness from the
 * server's clock and subtract it from now_ms to get the occurrence. Nothing is kept between calls,
 * so the caller supplies the anchor each time.
 */
#include "ruzad_ived/plugins/timers/due.hpp"

#include <algorithm>
#include <limits>

namespace ruzad_ived::plugins::timers::due
{

namespace
{

namespace tm = settings::timers;

constexpr std::int64_t DAY_MS = 86'400'000;
constexpr std::int64_t HALF_DAY_MS = DAY_MS / 2;
constexpr std::int64_t DAY_SECS = 86'400;
constexpr std::int64_t WEEK_SECS = 7 * DAY_SECS;
// 1 January 1970, a Thursday, counted from Monday.
constexpr std::int64_t EPOCH_WEEKDAY = 3;

std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t add_signed_sat(std::uint64_t a, std::int64_t delta)
{
    // Negating the smallest int64 would overflow; the drift passed here stays within half a day.
    return delta < 0 ? sub_sat(a, static_cast<std::uint64_t>(-delta)) : add_sat(a, static_cast<std::uint64_t>(delta));
}

Sleep sleep_for(std::uint64_t secs)
{
    // Division to whole seconds can leave 0, as for 400 ms, so the floor of 1 keeps a Sleep from
    // meaning no wait.
    return Sleep{std::max<std::uint64_t>(secs, 1)};
}

TimerDue judge(const tm::CatchupPolicy& policy, std::uint64_t late_secs, std::uint64_t occurrence_ms)
{
    // Lateness equal to the limit still fires: under Never 120 s fires and 121 s is missed.
    // Unlimited matches neither branch, so it fires however late.
    bool missed = false;
    if (std::holds_alternative<tm::Never>(policy))
    {
        missed = late_secs > NEVER_GRACE_SECS;
    }
    else if (const auto* within = std::get_if<tm::Within>(&policy))
    {
        missed = late_secs > within->secs;
    }
    if (missed)
    {
        return Missed{occurrence_ms};
    }
    return Fire{occurrence_ms};
}

std::int64_t time_of_day(const tm::At& at)
{
    return std::int64_t{at.hour} * 3600 + std::int64_t{at.minute} * 60 + at.second;
}

TimerDue weekday_due(
    const tm::Timer& timer,
    const tm::At& at,
    std::optional<std::uint64_t> anchor_ms,
    std::uint64_t now_ms,
    std::uint32_t server_day_secs)
{
    const auto local_ms = static_cast<std::int64_t>((now_ms + GAME_OFFSET_MS) % DAY_MS);
    const auto server_ms = std::int64_t{server_day_secs} * 1000;
    // The shortest signed way from the local clock to the server's, from -12 h up to just under
    // +12 h. Server 00:00:10 against local 23:59:50 gives +20 s, not almost a day back. The second
    // % is needed because C++ keeps the sign of a negative remainder.
    const auto drift = ((server_ms - local_ms + HALF_DAY_MS) % DAY_MS + DAY_MS) % DAY_MS - HALF_DAY_MS;
    const auto server_now = add_signed_sat(now_ms, drift);

    const auto game_secs = static_cast<std::int64_t>((server_now + GAME_OFFSET_MS) / 1000);
    // Seconds since Monday 00:00 on the corrected clock, so the weekday changes when the server
    // passes midnight.
    const auto week_second = ((game_secs / DAY_SECS + EPOCH_WEEKDAY) % 7) * DAY_SECS + game_secs % DAY_SECS;
    const auto moment = time_of_day(at);
    const std::uint8_t mask = (at.days & 0x7f) == 0 ? 0x7f : at.days & 0x7f;

    std::int64_t since = WEEK_SECS;
    std::int64_t until = WEEK_SECS;
    for (std::int64_t day = 0; day < 7; ++day)
    {
        if ((mask & (1u << day)) == 0)
        {
            continue;
        }
        const auto occurrence = day * DAY_SECS + moment;
        // The nearest selected day wins in both directions. For Monday 09:00 seen on Wednesday
        // 09:00, since is 172800 and until is 432000; at the exact moment both are 0.
        since = std::min(since, ((week_second - occurrence) % WEEK_SECS + WEEK_SECS) % WEEK_SECS);
        until = std::min(until, ((occurrence - week_second) % WEEK_SECS + WEEK_SECS) % WEEK_SECS);
    }

    auto occurrence_ms = sub_sat(now_ms, static_cast<std::uint64_t>(since) * 1000);
    if (anchor_ms)
    {
        const auto anchor = *anchor_ms;
        const auto distance = occurrence_ms < anchor ? anchor - occurrence_ms : occurrence_ms - anchor;
        // The computed instant wobbles with the drift and the milliseconds of now_ms, so it is
        // snapped to whole days from the anchor. If it lands 400 ms after the anchor, days is 0
        // and it equals the anchor, which the next check takes as already handled.
        const auto days = (distance + static_cast<std::uint64_t>(HALF_DAY_MS)) / static_cast<std::uint64_t>(DAY_MS);
        const auto shift = days * static_cast<std::uint64_t>(DAY_MS);
        occurrence_ms = occurrence_ms < anchor ? sub_sat(anchor, shift) : add_sat(anchor, shift);
    }
    if (occurrence_ms < timer.armed_at_ms || (anchor_ms && *anchor_ms >= occurrence_ms))
    {
        return sleep_for(static_cast<std::uint64_t>(until));
    }
    return judge(timer.catchup, static_cast<std::uint64_t>(since), occurrence_ms);
}

} // namespace

TimerDue timer_due_check(
    const tm::Timer& timer,
    std::optional<std::uint64_t> anchor_ms,
    std::uint64_t now_ms,
    std::uint32_t server_day_secs)
{
    if (!timer.enabled)
    {
        return Sleep{86'400};
    }
    const auto* at = std::get_if<tm::At>(&timer.trigger);
    if (at != nullptr && at->days != 0)
    {
        return weekday_due(timer, *at, anchor_ms, now_ms, server_day_secs);
    }
    if (timer.repeat_secs && *timer.repeat_secs > 0 && anchor_ms)
    {
        const auto anchor = *anchor_ms;
        const auto elapsed = sub_sat(now_ms, anchor);
        const auto period = std::uint64_t{*timer.repeat_secs} * 1000;
        if (elapsed < period)
        {
            return sleep_for(sub_sat(add_sat(anchor, period), now_ms) / 1000);
        }
        // The latest grid point not after now, so several elapsed periods yield one run: with a 60
        // s period and 150 s elapsed, it is anchor + 120 s.
        const auto occurrence_ms = anchor + (elapsed - elapsed % period);
        if (at == nullptr)
        {
            return Fire{occurrence_ms};
        }
        return judge(timer.catchup, (now_ms - occurrence_ms) / 1000, occurrence_ms);
    }
    if (const auto* after = std::get_if<tm::After>(&timer.trigger))
    {
        // A stored arming time near the end of the clock must not wrap into the past.
        const auto due_ms = add_sat(timer.armed_at_ms, std::uint64_t{after->secs} * 1000);
        if (now_ms < due_ms)
        {
            return sleep_for((due_ms - now_ms) / 1000);
        }
        return Fire{due_ms};
    }
    // Only an At with no weekdays gets here, so at is not null. Before today's moment this counts
    // from yesterday's: 09:00 against 10:00 gives 82800, and a timer armed since then sleeps 3600
    // s.
    const auto late = static_cast<std::uint64_t>(
        ((std::int64_t{server_day_secs} - time_of_day(*at) + DAY_SECS) % DAY_SECS + DAY_SECS) % DAY_SECS);
    const auto occurrence_ms = sub_sat(now_ms, late * 1000);
    if (occurrence_ms < timer.armed_at_ms)
    {
        return sleep_for(86'400 - late);
    }
    return judge(timer.catchup, late, occurrence_ms);
}

} // namespace ruzad_ived::plugins::timers::due
